#include "SimCameraSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace VynDeviceTest;

namespace {

size_t EntriesOf(const char* directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

} // namespace

// A thousand opens and closes, with a new device object now and then, leave
// no thread and no file descriptor behind (memory: the sanitizer run).
TEST(OpenCloseLoop, LeavesNothingBehind)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5, L"SIM00001", 2));
    auto device = std::make_unique<TestDevice>();
    ASSERT_TRUE((*device)->TryOpen(0));
    (*device)->Close();
    device.reset();

    const size_t descriptors = EntriesOf("/proc/self/fd");
    const size_t threads = EntriesOf("/proc/self/task");
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 == 0)
            device = std::make_unique<TestDevice>();
        ASSERT_TRUE((*device)->TryOpen(0)) << "cycle " << i;
        ASSERT_EQ((*device)->GetActiveInterfaces(), 2u);
        (*device)->Close();
    }
    device.reset();
    EXPECT_EQ(EntriesOf("/proc/self/fd"), descriptors);
    EXPECT_EQ(EntriesOf("/proc/self/task"), threads);
}
