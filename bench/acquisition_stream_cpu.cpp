// The processor time that one delivered frame costs: a current simulated
// camera (with the transfer-length register, so that a bulk transfer carries
// many packets) streams 640 x 480 RGB 24 at 30 frames per second through the
// streaming transport, frame assembly and the image thread's conversion to a
// host thread that fetches every frame. Ours: the whole process's CPU time
// (library and simulated camera together) per frame delivered, goal at most
// 0.5 ms. Peer: memcpy of the same frame's bytes, timed per frame in the same
// run; the ratio says how many frame copies one delivered frame costs.
// Beside them, the floor this machine sets: the processor time of the
// thread hand-offs one delivered frame makes, with no work between them.

#include "PeerRatio.h"
#include "cameras/CameraFamilies.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "platform/os/Futex.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr uint32_t kFamily = CameraFamilyCode::Vantor; // a current family: numbered packet headers
constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint8_t kRgb24 = 4;
constexpr float kFramesPerSecond = 30.0f;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3;
constexpr double kGoalMilliseconds = 0.5;
constexpr int kFramesMeasured = 150;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Sim::CameraModel CurrentCameraModel()
{
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kFamily, L"SIM00001", 1);
    model.capabilityInquiry |= ISOController::kTransferLengthRegisterBit;
    model.fullFeatureSet = 2;
    model.revisionFromFeatureSet = false; // current firmware: bulk transfers of three packets a period
    Sim::VideoModeModel mode;
    mode.sensorWidth = kWidth;
    mode.sensorHeight = kHeight;
    mode.offeredCodings = {0, kRgb24};
    mode.colorCoding = kRgb24;
    mode.frameRate = kFramesPerSecond;
    Sim::SimVideo video;
    video.modes = {mode};
    video.currentMode = 0;
    model.video = video;
    return model;
}

// A camera object of the simulated camera's family, opened; the host's view.
struct StreamingCamera {
    StreamingCamera() : camera(CurrentCameraModel())
    {
        camera.PlugInto(bus);
        bus->FlushNotifications();
        object = std::make_unique<VantorCamera>(bus);
        object->GetDevice().GetRegistry().GetHotplugManager().Flush();
        video = &object->GetVideoController();
        source = &object->GetVideoSource();
        object->GetDevice().SetCamera(0);
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    // Stops acquisition and closes when it goes, before the bus and the camera.
    std::unique_ptr<VantorCamera> object;
    VideoController* video = nullptr;
    VideoSource* source = nullptr;
};

void DeliveredFrame(benchmark::State& state)
{
    StreamingCamera road;
    VideoSource& source = *road.source;
    road.video->SetAcquire(true);
    // This thread is the host: it fetches every converted frame as it comes.
    bool streaming = true;
    for (int i = 0; i < 10 && streaming; ++i) // past the start
        streaming = static_cast<bool>(source.GetImagePtr(true));

    const uint32_t firstLost = source.GetAssembler().GetNumOfLostFrames();
    uint64_t frames = 0;
    double cpuSeconds = 0;
    // One iteration: from one delivery to the next, in process CPU, with no
    // gap between iterations (one clock reading each: reading the process's
    // clock costs a pass over its threads); a frame the host missed is
    // counted with the one it fetched.
    uint32_t acquired = source.GetNumOfAcquiredFrames();
    double before = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!streaming) {
            state.SkipWithError("frames stopped coming");
            break;
        }
        streaming = static_cast<bool>(source.GetImagePtr(true));
        const double now = ProcessCpuSeconds();
        const uint32_t acquiredNow = source.GetNumOfAcquiredFrames();
        const uint32_t delivered = std::max<uint32_t>(acquiredNow - acquired, 1);
        const double spent = now - before;
        state.SetIterationTime(spent / delivered);
        cpuSeconds += spent;
        frames += delivered;
        before = now;
        acquired = acquiredNow;
    }
    if (frames != 0) {
        state.counters["cpu_ms/frame"] = cpuSeconds * 1e3 / static_cast<double>(frames);
        state.counters["goal_ms"] = kGoalMilliseconds;
    }
    state.counters["frames_lost"] = static_cast<double>(source.GetAssembler().GetNumOfLostFrames() - firstLost);
}
BENCHMARK(DeliveredFrame)
    ->Name("DeliveredFrame640x480Rgb24/ours")
    ->Iterations(kFramesMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void FrameCopy(benchmark::State& state)
{
    std::vector<uint8_t> from(kFrameBytes, 0x5A);
    std::vector<uint8_t> to(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(FrameCopy)->Name("DeliveredFrame640x480Rgb24/peer")->Unit(benchmark::kMicrosecond);

// A relay of threads that each sleep in the kernel until the one before
// wakes them, started by a timer at the frame rate: the seven voluntary
// switches that one delivered frame takes (the camera's pacing, the
// transfer thread twice, the bus's completion thread, the collector, the
// image thread, the host), with no work and no lock between them. On a machine where waking
// a sleeping thread is dear (a virtual machine waking an idle processor),
// this floor is a large part of the figure above.
class HandOffRelay {
public:
    static constexpr int kThreads = 7; // the host, the benchmark's thread, is the last

    HandOffRelay()
    {
        for (int i = 0; i + 1 < kThreads; ++i)
            threads_.emplace_back([this, i] { Run(i); });
    }
    ~HandOffRelay()
    {
        stopping_.store(true);
        for (auto& word : words_) {
            word.fetch_add(1);
            Platform::FutexWake(word, 1);
        }
        for (auto& thread : threads_)
            thread.join();
    }

    // Returns when the relay started by the next tick reaches the host.
    void AwaitRound() { AwaitTurn(kThreads - 1); }

private:
    void AwaitTurn(int index)
    {
        std::atomic<uint32_t>& word = words_[static_cast<size_t>(index)];
        while (word.load() == seen_[static_cast<size_t>(index)] && !stopping_.load())
            Platform::FutexWait(word, seen_[static_cast<size_t>(index)], nullptr);
        seen_[static_cast<size_t>(index)] = word.load();
    }

    void Run(int index)
    {
        using Clock = std::chrono::steady_clock;
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
        auto next = Clock::now();
        while (!stopping_.load()) {
            if (index == 0) {
                next += period;
                std::this_thread::sleep_until(next);
            } else {
                AwaitTurn(index);
            }
            if (stopping_.load())
                return;
            std::atomic<uint32_t>& following = words_[static_cast<size_t>(index + 1)];
            following.fetch_add(1);
            Platform::FutexWake(following, 1);
        }
    }

    std::atomic<bool> stopping_{false};
    std::array<std::atomic<uint32_t>, kThreads> words_{};
    std::array<uint32_t, kThreads> seen_{}; // each read by its own thread only
    std::vector<std::thread> threads_;
};

void HandOffFloor(benchmark::State& state)
{
    HandOffRelay relay;
    relay.AwaitRound(); // past the start
    uint64_t rounds = 0;
    double cpuSeconds = 0;
    double before = ProcessCpuSeconds();
    for (auto _ : state) {
        relay.AwaitRound();
        const double now = ProcessCpuSeconds();
        state.SetIterationTime(now - before);
        cpuSeconds += now - before;
        ++rounds;
        before = now;
    }
    if (rounds != 0)
        state.counters["cpu_ms/frame"] = cpuSeconds * 1e3 / static_cast<double>(rounds);
}
BENCHMARK(HandOffFloor)
    ->Name("DeliveredFrame640x480Rgb24/hand-off-floor")
    ->Iterations(kFramesMeasured)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
