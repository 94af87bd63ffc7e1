// Built as a host is: frame fetches that wait while acquisition stops and
// starts again, on the library's simulated camera (chosen for the whole
// suite in HostCameraTest).
#include "VynUSB3/VynUSB3.h"

#include "api/HostDirectory.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using VynTestSupport::WaitUntil;

// Far beyond a frame period of the simulated camera; a fetch that waits
// half of it has been lost.
constexpr uint32_t kImageTimeoutMs = 10000;
constexpr auto kLostFetch = std::chrono::milliseconds(kImageTimeoutMs / 2);

class HostFetchRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(kImageTimeoutMs);
    }
    VynUSB3::GenericCamera camera;
};

// Every waiting form, raw and converted, begun while acquisition is off, is
// answered by a frame of the next start, not by its time-out.
TEST_F(HostFetchRestart, AFetchBegunWhileStoppedGetsAFrameOfTheNextStart)
{
    using Fetch = std::function<bool(VynUSB3::GenericCamera&)>; // whether a frame came
    struct Form {
        const char* name;
        Fetch fetch;
    };
    const Form forms[] = {
        {"image pointer", [](VynUSB3::GenericCamera& c) { return c.GetImagePtr(true).has_value(); }},
        {"raw pointer", [](VynUSB3::GenericCamera& c) { return c.GetRawDataPtr(true).has_value(); }},
        {"BMP bytes", [](VynUSB3::GenericCamera& c) { return !c.GetImage(true).empty(); }},
        {"pixel rows", [](VynUSB3::GenericCamera& c) { return !c.GetImageData(true).empty(); }},
        {"raw bytes", [](VynUSB3::GenericCamera& c) { return !c.GetRawData(true).empty(); }},
        {"pixel rows and chunk", [](VynUSB3::GenericCamera& c) { return c.GetImageDataChunk(true).has_value(); }},
    };
    camera.SetAcquire(true);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        camera.SetAcquire(false);
        const auto begun = Clock::now();
        auto fetch = std::async(std::launch::async, [&] { return form.fetch(camera); });
        // Time for the fetch to begin waiting while stopped, as a host's
        // fetch loop does; it passes whenever the fetch begins.
        std::this_thread::sleep_for(100ms);
        camera.SetAcquire(true);
        EXPECT_TRUE(fetch.get());
        EXPECT_LT(Clock::now() - begun, kLostFetch);
    }
    camera.SetAcquire(false);
}

// A host's fetch loop while the settings are saved during acquisition (each
// save stops and restarts it): no fetch waits anywhere near its time-out, a
// fetch under way at a stop returns at once, and frames go on coming after
// every save.
TEST_F(HostFetchRestart, AFetchLoopGoesOnThroughSettingsSavesDuringAcquisition)
{
    VynHostTest::Directory directory;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> frames{0};
    std::atomic<int64_t> longestWaitMs{0};
    std::thread loop([&] {
        while (!stop.load()) {
            const auto begun = Clock::now();
            const bool came = camera.GetImagePtr(true).has_value();
            const int64_t waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count();
            longestWaitMs.store(std::max(longestWaitMs.load(), waited));
            if (came)
                ++frames;
        }
    });
    camera.SetAcquire(true);
    for (int save = 1; save <= 5; ++save) {
        SCOPED_TRACE(save);
        const uint64_t before = frames.load();
        camera.SaveXml(directory.File("settings.xml"));
        EXPECT_TRUE(camera.GetAcquire());
        EXPECT_TRUE(WaitUntil([&] { return frames.load() >= before + 3; }, 20s))
            << "the loop got no frame after a save";
    }
    // Still acquiring: a fetch begun after a stop would wait its whole time-out.
    stop = true;
    loop.join();
    camera.SetAcquire(false);
    EXPECT_LT(longestWaitMs.load(), std::chrono::duration_cast<std::chrono::milliseconds>(kLostFetch).count());
}

} // namespace
