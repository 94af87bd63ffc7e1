// Frames streamed by the simulated camera, unpaced, through the streaming
// transport (transfer threads, collector) into frame assembly, over one and
// two ports: MB/s of image data beside the USB3 rate (about 400 MB/s), and
// allocations per second in steady state on the transport's and assembly's
// threads (goal 0) and in the whole process (the simulated camera's own
// included). This program replaces operator new to count.

// The replaced operator new and delete are malloc and free: gcc, seeing both
// inlined, takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "PeerRatio.h"
#include "acquisition/FrameAssembler.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/IVideoSource.h"
#include "acquisition/VideoSourceEvents.h"
#include "device/Device.h"
#include "device/IDeviceHooks.h"
#include "device/ISOController.h"
#include "device/UsbBackendSelection.h"
#include "imaging/BufferFifo.h"
#include "imaging/ImageDescriptor.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/SimBus.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gStreamingAllocations{0};

// Whether the calling thread is one of the transport's (by its name).
bool OnStreamingThread() noexcept
{
    thread_local int known = -1;
    if (known < 0) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        known = (std::strncmp(name, "VynIso_", 7) == 0 || std::strncmp(name, "VynCollector", 12) == 0) ? 1 : 0;
    }
    return known == 1;
}

} // namespace

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (OnStreamingThread())
        gStreamingAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

using namespace CVynUSB3;

namespace {

constexpr uint32_t kFamily = 8; // numbered packets: frames may cross ports

// The device and its streaming controller alone (as tests/device's
// StreamingDevice): the device's hooks run the controller's steps, and the
// device shuts down (closing step, threads joined) before the controller goes.
class TransportRig final : private IDeviceHooks {
public:
    TransportRig() : device(kFamily, static_cast<IDeviceHooks*>(this)), transport(device) {}
    ~TransportRig() override { device.Shutdown(); }
    TransportRig(const TransportRig&) = delete;
    TransportRig& operator=(const TransportRig&) = delete;

    Device device;
    ISOController transport;

private:
    void OnDeviceClosing(bool initializing) override { transport.OnDeviceClosing(initializing); }
    void OnDeviceInfoRead() override { transport.OnDeviceInfoRead(); }
    void OnOpened(bool initialize) override { transport.OnOpened(initialize); }
    void ResetStreamingDefaults() override { transport.ResetStreamingDefaults(); }
};
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 1024;
constexpr uint64_t kFrameBytes = uint64_t{kWidth} * kHeight;
constexpr uint32_t kFramesPerIteration = 32;
constexpr double kUsb3MegabytesPerSecond = 400.0;

struct BenchSource final : IVideoSource {};

void Streaming(benchmark::State& state)
{
    const size_t ports = static_cast<size_t>(state.range(0));
    auto bus = std::make_shared<Sim::SimBus>();
    SetCurrentUsbBackend(bus);
    Sim::CameraModel model = Sim::CameraModel::ForFamily(kFamily, L"SIM00001", ports);
    model.capabilityInquiry |= ISOController::kTransferLengthRegisterBit; // long bulk transfers
    auto camera = std::make_unique<Sim::Camera>(model);
    Sim::StreamSettings settings = camera->GetStreamer().GetSettings();
    settings.width = kWidth;
    settings.height = kHeight;
    settings.framesPerSecond = 0;
    camera->GetStreamer().Configure(settings);
    camera->PlugInto(bus);

    BenchSource source;
    FrameQueue queue{FrameQueue::RawQueueName(0)};
    ImageDescriptor descriptor;
    descriptor.Init(kWidth, kHeight, ColorCoding::Mono8, ImageFormat::Raw);
    queue.Reallocate(descriptor, 16, 8, 0, Array<uint8_t>(), nullptr);
    // Takes each frame as a video source's image thread does, so that the
    // pool turns over.
    std::jthread consumer([&queue] {
        while (queue.WaitNext())
            ;
    });
    BufferFifo fifo;
    VideoSourceEvents events{&source};
    FrameAssembler assembler{FrameAssembler::Outlets{&source, queue, fifo, events, nullptr}};
    assembler.Prepare(1, ChunkLayout{});
    assembler.EnablePacketInput();

    auto rig = std::make_unique<TransportRig>();
    Device* device = &rig->device;
    ISOController* iso = &rig->transport;
    device->SetSleepFunction([](std::chrono::milliseconds) {});
    iso->RegisterConsumer(&assembler);
    device->SetCamera(0);
    iso->SetXferPeriods(32);
    iso->StartAcquisition();
    device->WriteQuadlet(Sim::CameraRegister::IsoEnable, 0x80000000u);

    auto waitFor = [&](uint32_t frames) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (assembler.GetNumOfAcquiredFrames() < frames && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return assembler.GetNumOfAcquiredFrames() >= frames;
    };
    waitFor(256); // steady state: every pool buffer and frame node used, transfers recycled
    const uint32_t firstFrame = assembler.GetNumOfAcquiredFrames();
    const uint32_t firstLost = assembler.GetNumOfLostFrames();
    const uint64_t firstAllocations = gAllocations.load();
    const uint64_t firstStreaming = gStreamingAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    uint32_t target = firstFrame;
    for (auto _ : state) {
        target += kFramesPerIteration;
        if (!waitFor(target)) {
            state.SkipWithError("frames stopped coming");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t frames = assembler.GetNumOfAcquiredFrames() - firstFrame;
    const double megabytesPerSecond = static_cast<double>(frames * kFrameBytes) / 1e6 / seconds;
    state.counters["MB/s"] = megabytesPerSecond;
    state.counters["usb3_MB/s"] = kUsb3MegabytesPerSecond;
    state.counters["x_usb3"] = megabytesPerSecond / kUsb3MegabytesPerSecond;
    state.counters["allocs/s_transport"] =
        static_cast<double>(gStreamingAllocations.load() - firstStreaming) / seconds;
    state.counters["allocs/s_process"] = static_cast<double>(gAllocations.load() - firstAllocations) / seconds;
    state.counters["frames_lost"] = static_cast<double>(assembler.GetNumOfLostFrames() - firstLost);
    state.SetBytesProcessed(static_cast<int64_t>(frames * kFrameBytes));

    device->WriteQuadlet(Sim::CameraRegister::IsoEnable, 0);
    iso->StopAcquisition(false);
    queue.Flush(); // ends the consumer's wait
    rig.reset();
    camera.reset();
    SetCurrentUsbBackend(nullptr);
}
BENCHMARK(Streaming)->Name("Streaming/ours")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
