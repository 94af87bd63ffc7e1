// The converted frames a host gets while it grows the pool of converted
// frames during acquisition (AllocFrames, PrepareBurst), on the simulated
// camera a host gets when it names none, at 640 x 480 Mono 8 and its top
// rate, each frame numbered in its chunk data.
//
// The test holds the pool's allocation open while frames flow, so that an
// image thread waiting for the allocation shows whatever the machine's load.
// The camera sends its frames at its top rate, three at a time on an input
// edge each (what the image thread's input FIFO holds), the next three once
// those are converted: so the load of the machine cannot make the image
// thread drop one, and every frame number must come.
#include "api/UsbBackendChoice.h"

#include "cameras/GenericCamera.h"
#include "device/Device.h"
#include "imaging/BufferPtr.h"
#include "imaging/ChunkData.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"
#include "sim/TriggerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace VynTest {
namespace {

using namespace CVynUSB3;
using namespace std::chrono_literals;

constexpr uint64_t kExtraFrames = 200;
constexpr uint8_t kTriggerLine = 2;
// Frames asked for at once: no more than the image thread's input FIFO holds.
constexpr uint32_t kFramesAtOnce = 3;
constexpr uint32_t kFramesBefore = 6;
constexpr uint32_t kFramesWhileHeld = 30;
constexpr uint32_t kFramesAfter = 6;
constexpr auto kPatience = 30s;

// Where a frame number does not follow the one before (modulo 2^16).
std::string Gaps(const std::vector<uint16_t>& numbers)
{
    std::string gaps;
    for (size_t i = 1; i < numbers.size(); ++i)
        if (static_cast<uint16_t>(numbers[i - 1] + 1) != numbers[i])
            gaps += " " + std::to_string(numbers[i - 1]) + " then " + std::to_string(numbers[i]) + ";";
    return gaps;
}

class PoolGrowthDuringAcquisition : public ::testing::Test {
protected:
    void SetUp() override
    {
        static_cast<Sim::SimBus&>(*chosen.backend).FlushNotifications();
        camera.GetDevice().SetCamera(0);
        VideoController& video = camera.GetVideoController();
        video.SetColorCoding(ColorCoding::Mono8);
        video.SetImageSize({640, 480});
        video.SetFrameRate(video.GetMaxFrameRate());
        video.SetEnabledChunkDataFields(Array<ChunkDataField>{ChunkDataField::FrameNumber});
        video.SetEnableChunkData(true);
        ITriggerControl& frameStart = camera.GetTriggerManager().GetFrameStartTrigger();
        frameStart.SetSource(TriggerSource::External);
        frameStart.SetExternalInput(kTriggerLine);
        frameStart.SetEnabled(true);
        source.SetImageTimeout(static_cast<uint32_t>(std::chrono::milliseconds(kPatience).count()));
        fifo.SetCapacity(kFramesAtOnce);
        fifo.SetEnabled(true);
    }

    void TearDown() override
    {
        Release();
        if (grower.joinable())
            grower.join();
        camera.GetVideoController().SetAcquire(false);
    }

    // The allocation of the processed pool waits, holding no lock of the
    // pool, until Release.
    void HoldAllocation()
    {
        source.GetProcessedQueue().SetAllocationHook([this] {
            entered.set_value();
            released.wait();
        });
    }

    void Release()
    {
        if (!releasedOnce) {
            releasedOnce = true;
            release.set_value();
        }
    }

    // Asks the camera for `count` frames, a few at a time, each few once the
    // ones before are converted; false when a conversion does not come.
    bool ConvertFrames(uint32_t count)
    {
        Sim::TriggerModel& triggers = *chosen.simulatedCamera->GetTriggers();
        for (uint32_t done = 0; done < count;) {
            const uint32_t now = std::min(kFramesAtOnce, count - done);
            for (uint32_t i = 0; i < now; ++i) {
                triggers.DriveInput(kTriggerLine, true);
                triggers.DriveInput(kTriggerLine, false);
            }
            triggered += now;
            if (!Collect(now))
                return false;
            done += now;
        }
        return true;
    }

    // Takes `count` frames from the image FIFO, noting their numbers.
    bool Collect(uint32_t count)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        for (uint32_t taken = 0; taken < count;) {
            if (fifo.Size() == 0) {
                if (std::chrono::steady_clock::now() > giveUp)
                    return false;
                std::this_thread::sleep_for(1ms);
                continue;
            }
            numbers.push_back(fifo.Front().GetChunkData().GetFrameNumber());
            fifo.Pop();
            ++taken;
        }
        return true;
    }

    // Grows the pool while frames flow, held open for kFramesWhileHeld
    // frames; then `burst` frames (a burst's, when it prepared one).
    void GrowWhileFramesFlow(const std::function<void()>& grow, uint32_t burst)
    {
        camera.GetVideoController().SetAcquire(true);
        ASSERT_TRUE(ConvertFrames(kFramesBefore));

        HoldAllocation();
        grower = std::thread(grow);
        ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);
        const size_t beforeGrowth = numbers.size();
        ASSERT_TRUE(ConvertFrames(kFramesWhileHeld))
            << "the image thread waits for the allocation: " << numbers.size() - beforeGrowth
            << " frames converted while it ran";
        Release();
        grower.join();
        EXPECT_EQ(source.GetProcessedQueue().GetTargetCount(), VideoSource::kPoolReserve + kExtraFrames);

        // A burst collects the frames converted from its preparation on.
        const size_t afterGrowth = numbers.size();
        ASSERT_TRUE(ConvertFrames(std::max(kFramesAfter, burst)));
        if (burst != 0) {
            const Array<BufferPtr> frames = source.GetBurst();
            ASSERT_EQ(frames.Count(), burst);
            std::vector<uint16_t> burstNumbers;
            for (size_t i = 0; i < frames.Count(); ++i)
                burstNumbers.push_back(frames[i].GetChunkData().GetFrameNumber());
            const auto first = numbers.begin() + static_cast<ptrdiff_t>(afterGrowth);
            EXPECT_EQ(burstNumbers, std::vector<uint16_t>(first, first + burst));
        }
        EXPECT_EQ(Gaps(numbers), "") << "converted frames skipped";
        // Raw frames are never lost.
        EXPECT_EQ(source.GetNumOfAcquiredFrames(), triggered);
        EXPECT_EQ(source.GetAssembler().GetNumOfLostFrames(), 0u);
        EXPECT_EQ(fifo.Overruns(), 0u);
    }

    ChosenUsbBackend chosen = ChooseUsbBackend("sim", DefaultSimulatedCamera());
    GenericCamera camera{chosen.backend};
    VideoSource& source = camera.GetVideoSource();
    BufferFifo& fifo = source.GetImageBufferFifo();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedOnce = false;
    std::thread grower;
    uint32_t triggered = 0;
    std::vector<uint16_t> numbers;
};

TEST_F(PoolGrowthDuringAcquisition, AllocFramesLetsTheImageThreadConvertEveryFrame)
{
    GrowWhileFramesFlow([this] { source.AllocFrames(kExtraFrames); }, 0);
}

TEST_F(PoolGrowthDuringAcquisition, PrepareBurstLetsTheImageThreadConvertEveryFrame)
{
    GrowWhileFramesFlow([this] { source.PrepareBurst(kExtraFrames); }, kExtraFrames);
}

} // namespace
} // namespace VynTest
