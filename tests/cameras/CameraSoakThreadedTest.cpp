// A thousand open, acquire and close cycles of one camera object leave no
// thread, file descriptor or heap growth behind.

#include "CameraRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <malloc.h>

using namespace VynCamerasTest;

namespace {

constexpr int kCycles = 1000;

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
    rig.Add(std::move(model));
    auto camera = rig.Make();
    const auto cycle = [&](int i) {
        camera->GetDevice().SetCamera(0);
        ASSERT_EQ(camera->GetDevice().GetActiveInterfaces(), 2u) << "cycle " << i;
        camera->GetVideoController().SetAcquire(true);
        camera->GetVideoController().SetAcquire(false);
        camera->GetDevice().Close();
    };
    // The first cycles fill what stays for the process's life (pools, caches).
    for (int i = 0; i < 20; ++i)
        cycle(i);
    const size_t descriptors = EntriesOf("/proc/self/fd");
    const size_t threads = EntriesOf("/proc/self/task");
    const size_t heap = HeapInUse();
    for (int i = 0; i < kCycles; ++i) {
        cycle(i);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(EntriesOf("/proc/self/fd"), descriptors);
    EXPECT_EQ(EntriesOf("/proc/self/task"), threads);
    // Far below what a leak of one frame buffer or thread per cycle would grow.
    EXPECT_LT(HeapInUse(), heap + 1024 * 1024);
}
