// What a host learns from chunk data on the simulated camera (chosen for
// the whole suite in HostCameraTest.cpp): the time stamps follow the
// camera's clock and pace, also after a frame-rate change during
// acquisition; the page tag follows a sequencer page switch; the input
// status shows a level set through the port wired to the input (port 0 to
// port 1); and the camera's clock advances with time.
#include "VynUSB3/VynUSB3.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VynUSB3::BufferPtr;
using VynUSB3::ChunkData;
using VynUSB3::ChunkDataField;
using VynTestSupport::WaitUntil;

// Clock ticks in a second at the time-stamp exponent.
double TicksPerSecond(int16_t exponent)
{
    return std::pow(10.0, -exponent);
}

// The time-stamp steps between frames whose numbers follow each other.
std::vector<uint16_t> TimeStampSteps(const std::vector<ChunkData>& frames)
{
    std::vector<uint16_t> steps;
    for (size_t i = 1; i < frames.size(); ++i)
        if (static_cast<uint16_t>(frames[i].frameNumber - frames[i - 1].frameNumber) == 1)
            steps.push_back(static_cast<uint16_t>(frames[i].timeStamp - frames[i - 1].timeStamp));
    return steps;
}

// Rises by one period in ticks (to a tick's rounding) from one frame to
// the next, and never by less: the camera stamps each frame on its own
// schedule, and only a camera held up for more than a period starts a
// frame later.
void ExpectStepsOfOnePeriod(std::vector<uint16_t> steps, double periodTicks)
{
    ASSERT_GE(steps.size(), 2u);
    for (uint16_t step : steps)
        EXPECT_GE(step, periodTicks - 1.0);
    std::sort(steps.begin(), steps.end());
    EXPECT_NEAR(steps[steps.size() / 2], periodTicks, 1.0);
}

// The opened camera at a small size sending every field it offers.
class HostChunkFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(5000);
        camera.SetImageSize({128, 64});
        ASSERT_TRUE(camera.GetChunkDataAvailable());
        camera.SetEnabledChunkDataFields(camera.GetAvailableChunkDataFields());
        camera.SetEnableChunkData(true);
        rate = camera.GetFrameRate();
    }

    void TearDown() override
    {
        camera.SetAcquire(false);
        camera.SetEnableChunkData(false);
        if (rate > 0)
            camera.SetFrameRate(rate);
        const auto sequencer = camera.GetSequencer();
        sequencer->SetEnabled(false);
        sequencer->SetPage(0);
        const auto ports = camera.GetPIOPorts();
        for (size_t i = 0; i < 2 && i < ports.size(); ++i)
            ports[i]->SetDirection(VynUSB3::IODirection::Input);
    }

    // Sets a rate the mode offers.
    void SetRate(float fps)
    {
        ASSERT_GE(fps, camera.GetMinFrameRate());
        ASSERT_LE(fps, camera.GetMaxFrameRate());
        camera.SetFrameRate(fps);
        EXPECT_FLOAT_EQ(camera.GetFrameRate(), fps);
    }

    // The chunk data of the raw frames a FIFO collects from now on, `count`
    // of them.
    std::vector<ChunkData> CollectFrames(VynUSB3::BufferFifo& fifo, uint32_t count)
    {
        fifo.Clear();
        std::vector<ChunkData> frames;
        if (!WaitUntil([&] { return fifo.GetSize() >= count; }, 60s)) {
            ADD_FAILURE() << "only " << fifo.GetSize() << " frames came";
            return frames;
        }
        for (uint32_t i = 0; i < count; ++i) {
            frames.push_back(fifo.Front().GetChunkData());
            fifo.Pop();
        }
        return frames;
    }

    // The chunk data of the next frame that meets `wanted`, among the next
    // `budget` frames.
    std::optional<ChunkData> NextFrameWhere(const std::function<bool(const ChunkData&)>& wanted, int budget = 200)
    {
        for (int i = 0; i < budget; ++i) {
            const std::optional<BufferPtr> frame = camera.GetRawDataPtr(true);
            if (!frame)
                return std::nullopt;
            if (wanted(frame->GetChunkData()))
                return frame->GetChunkData();
        }
        return std::nullopt;
    }

    VynUSB3::GenericCamera camera;
    float rate = 0;
};

TEST_F(HostChunkFields, TimeStampsRiseByOneFramePeriodPerFrame)
{
    SetRate(25.0f);
    const double ticksPerSecond = TicksPerSecond(camera.GetTimeStampExponent());
    VynUSB3::BufferFifo fifo = camera.GetRawBufferFifo();
    fifo.SetCapacity(6);
    fifo.SetEnabled(true);
    camera.SetAcquire(true);
    const std::vector<ChunkData> frames = CollectFrames(fifo, 6);
    camera.SetAcquire(false);
    fifo.SetEnabled(false);
    ExpectStepsOfOnePeriod(TimeStampSteps(frames), ticksPerSecond / 25.0);
}

TEST_F(HostChunkFields, TheFrameIntervalFollowsARateChangeDuringAcquisition)
{
    SetRate(25.0f);
    const double ticksPerSecond = TicksPerSecond(camera.GetTimeStampExponent());
    VynUSB3::BufferFifo fifo = camera.GetRawBufferFifo();
    fifo.SetCapacity(6);
    fifo.SetEnabled(true);
    camera.SetAcquire(true);
    ExpectStepsOfOnePeriod(TimeStampSteps(CollectFrames(fifo, 4)), ticksPerSecond / 25.0);
    SetRate(10.0f);
    const uint16_t changed = camera.GetTimeStamp();
    const std::vector<ChunkData> frames = CollectFrames(fifo, 6);
    camera.SetAcquire(false);
    fifo.SetEnabled(false);
    // A frame that started after the change has its successor one new
    // period later (one that started before may be followed at the old pace).
    std::vector<ChunkData> after;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(after), [&](const ChunkData& c) {
        const auto since = static_cast<uint16_t>(c.timeStamp - changed);
        return since != 0 && since < 0x8000;
    });
    ExpectStepsOfOnePeriod(TimeStampSteps(after), ticksPerSecond / 10.0);
}

// Read directly, the clock moves with time, not with the reads: between
// two reads at least 100 ms apart by at least 100 ms, and by no more than
// the time around both reads.
TEST_F(HostChunkFields, TheCameraClockAdvancesWithTime)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(camera.GetTimeStampReadable());
    const double ticksPerMillisecond = TicksPerSecond(camera.GetTimeStampExponent()) / 1000.0;
    const Clock::time_point before = Clock::now();
    const uint16_t first = camera.GetTimeStamp();
    const Clock::time_point firstRead = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return Clock::now() >= firstRead + 100ms; }, 10s));
    const uint16_t second = camera.GetTimeStamp();
    const double spanned = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    ASSERT_LT(spanned * ticksPerMillisecond, 60000.0) << "the 16 bits would wrap";
    const auto moved = static_cast<uint16_t>(second - first);
    EXPECT_GE(moved, 100.0 * ticksPerMillisecond);
    EXPECT_LE(moved, spanned * ticksPerMillisecond + 1.0);
}

TEST_F(HostChunkFields, ThePageTagFollowsASequencerPageSwitch)
{
    const auto sequencer = camera.GetSequencer();
    ASSERT_TRUE(sequencer->GetAvailable());
    sequencer->SetIncrementSource(VynUSB3::SequencerSource::Software);
    sequencer->SetFirstPage(0);
    sequencer->SetLastPage(sequencer->GetMaxPage());
    sequencer->SetPage(0);
    sequencer->SetEnabled(true);
    camera.SetAcquire(true);
    const std::optional<ChunkData> before = NextFrameWhere([](const ChunkData&) { return true; });
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->sequencerPage, 0u);

    sequencer->SoftwareIncrement();
    const std::optional<ChunkData> switched = NextFrameWhere([](const ChunkData& c) { return c.sequencerPage != 0; });
    ASSERT_TRUE(switched.has_value());
    EXPECT_EQ(switched->sequencerPage, 1u);
    for (int i = 0; i < 3; ++i) {
        const std::optional<ChunkData> later = NextFrameWhere([](const ChunkData&) { return true; });
        ASSERT_TRUE(later.has_value());
        EXPECT_EQ(later->sequencerPage, 1u) << "a later frame";
    }
    camera.SetAcquire(false);
    EXPECT_EQ(sequencer->GetPage(), 1);
}

TEST_F(HostChunkFields, TheInputStatusShowsALevelSetThroughTheWiredPort)
{
    const auto ports = camera.GetPIOPorts();
    ASSERT_GE(ports.size(), 2u);
    ports[1]->SetDirection(VynUSB3::IODirection::Input);
    ports[0]->SetDirection(VynUSB3::IODirection::Output);
    ports[0]->SetSource(VynUSB3::OutputSource::Manual);
    ports[0]->SetValue(false);
    camera.SetAcquire(true);
    const auto inputOne = [](const ChunkData& c) { return c.inputStatus.size() == 16 && c.inputStatus[1]; };
    const std::optional<ChunkData> low = NextFrameWhere([&](const ChunkData& c) { return !inputOne(c); });
    ASSERT_TRUE(low.has_value());

    ports[0]->SetValue(true);
    const std::optional<ChunkData> high = NextFrameWhere(inputOne);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->inputStatus, (std::vector<bool>{false, true, false, false, false, false, false, false, false,
                                                    false, false, false, false, false, false, false}))
        << "port 1 alone";
    ASSERT_FALSE(high->lines.empty());
    for (const VynUSB3::ChunkDataLine& line : high->lines)
        EXPECT_EQ(line.inputStatus, high->inputStatus) << "line " << line.lineNumber;
    EXPECT_EQ(high->GetField(ChunkDataField::FrameInputStatus), 0x0002u);

    ports[0]->SetValue(false);
    EXPECT_TRUE(NextFrameWhere([&](const ChunkData& c) { return !inputOne(c); }).has_value());
    camera.SetAcquire(false);
}

} // namespace
