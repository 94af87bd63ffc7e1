// Open, acquire and close cycles of one camera object leave no thread, file
// descriptor or heap growth behind.
//
// The run is bounded by time, not only by its count: cycles go on until
// kMaxCycles or the time budget, whichever comes first, but never fewer than
// kMinCycles, which already show a leak of a thread, a descriptor or a frame
// buffer per cycle many times over, and any heap leak of more than
// kHeapSlack / kMinCycles bytes a cycle. A loaded machine (or a sanitizer
// build) runs fewer cycles instead of running into the suite's time-out.

#include "CameraRig.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <malloc.h>

using namespace VynCamerasTest;
using namespace std::chrono_literals;

namespace {

constexpr int kWarmUpCycles = 20;
constexpr int kMinCycles = 100;
constexpr int kMaxCycles = 1000;
constexpr auto kCycleBudget = 30s;
// What the heap may hold beyond its level after the warm-up: far above the
// few kilobytes that caches of the process (the allocator's, the library's
// lists) settle at, and below a leak of 1.3 KB a cycle over the fewest
// cycles (a frame buffer is 12 KB at least).
constexpr size_t kHeapSlack = 128 * 1024;
// Packets the simulated camera holds for a host that does not read: fewer
// than its port queues' first storage takes, with a frame on top. A queue
// grows its storage when the host falls behind (a loaded machine holds the
// transfer threads back) and keeps it for the camera's life, which would
// show as heap that no cycle leaked.
constexpr size_t kCameraBacklogPackets = 16;

size_t EntriesOf(const char* directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

// Heap bytes in use (0 under a sanitizer's allocator, whose leak check
// covers memory there).
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

TEST(CameraSoak, OpenAcquireCloseLeavesNothingBehind)
{
    SimulatedCameras rig;
    // A small picture: the cycles, not the frames, are what is measured.
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11, L"SIM00001", 2);
    for (Sim::VideoModeModel& mode : model.video->modes) {
        mode.sensorWidth = 128;
        mode.sensorHeight = 96;
    }
    Sim::Camera& sim = rig.Add(std::move(model));
    Sim::StreamSettings stream = sim.GetStreamer().GetSettings();
    stream.backlogPackets = kCameraBacklogPackets;
    sim.GetStreamer().Configure(stream);
    auto camera = rig.Make();
    const auto cycle = [&](int i) {
        camera->GetDevice().SetCamera(0);
        ASSERT_EQ(camera->GetDevice().GetActiveInterfaces(), 2u) << "cycle " << i;
        camera->GetVideoController().SetAcquire(true);
        camera->GetVideoController().SetAcquire(false);
        camera->GetDevice().Close();
    };
    // The first cycles fill what stays for the process's life (pools, caches).
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle(i);
    const size_t descriptors = EntriesOf("/proc/self/fd");
    const size_t threads = EntriesOf("/proc/self/task");
    const size_t heap = HeapInUse();
    const auto budgetEnd = std::chrono::steady_clock::now() + kCycleBudget;
    int cycles = 0;
    while (cycles < kMaxCycles && (cycles < kMinCycles || std::chrono::steady_clock::now() < budgetEnd)) {
        cycle(cycles++);
        if (HasFatalFailure())
            return;
    }
    // A thread whose join timed out on a starved machine was let go and
    // ends by itself, releasing what it holds: the counts are taken once
    // the threads are back (or the wait is up).
    const bool threadsBack =
        VynTestSupport::WaitUntil([&] { return EntriesOf("/proc/self/task") <= threads; }, 30s);
    EXPECT_TRUE(threadsBack) << EntriesOf("/proc/self/task") - threads << " more threads after " << cycles
                             << " cycles";
    EXPECT_EQ(EntriesOf("/proc/self/fd"), descriptors) << "after " << cycles << " cycles";
    EXPECT_LT(HeapInUse(), heap + kHeapSlack) << "after " << cycles << " cycles";
}
