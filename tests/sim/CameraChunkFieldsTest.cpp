// What a simulated camera's chunk fields say: the camera clock at each
// frame's start, the encoder's count, the I/O ports' input levels, the
// frame's place in its burst and the sequencer page it was taken with, in
// the bytes the host receives; and its pace following a frame-rate change
// at once.
#include "StreamLink.h"

#include "sim/CameraClock.h"
#include "sim/PIOModel.h"
#include "sim/SequencerModel.h"
#include "sim/StreamRegisters.h"
#include "sim/TestPattern.h"
#include "sim/TriggerModel.h"
#include "sim/VideoPeripheralModel.h"
#include "sim/VideoRegisterMap.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <map>
#include <mutex>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kEveryField = ChunkBit::FrameNumber | ChunkBit::FrameTimeStamp | ChunkBit::FrameEncoderPosition16 |
                                 ChunkBit::FrameEncoderPosition32 | ChunkBit::FrameInputStatus |
                                 ChunkBit::FrameBurstNumber | ChunkBit::FrameSequencerPage | ChunkBit::LineNumber |
                                 ChunkBit::LineEncoderPosition16 | ChunkBit::LineEncoderPosition32 |
                                 ChunkBit::LineInputStatus;

// A small mode at 50 frames a second sending every chunk field, time
// stamps in milliseconds; I/O ports, an encoder and a sequencer that steps
// at each frame start, looping over its four pages.
CameraModel ChunkCamera()
{
    CameraModel model = CameraModel::ForFamily(5);
    model.video = SimVideo{};
    VideoModeModel& mode = model.video->modes[0];
    mode.sizeX = 64;
    mode.sizeY = 8;
    mode.frameRate = 50.0f;
    mode.features |= ModeBlock::HasChunkData;
    mode.chunkMask = kEveryField;
    mode.flags = ModeBlock::EnableChunkData;
    model.videoPeripherals = SimVideoPeripherals{};
    model.videoPeripherals->chunkData = SimChunkData{};
    model.videoPeripherals->chunkData->offeredFields = kEveryField;
    model.pio = SimPIO{};
    model.triggers = SimTriggers{};
    model.sequencer = SimSequencer{};
    model.sequencer->increment = SequencerRegister::SourceWord(SequencerRegister::FrameStart);
    return model;
}

// The camera streaming to a host that assembles every frame.
class ChunkStream {
public:
    ChunkStream() : link(ChunkCamera())
    {
        link.Select(5);
        settings = link.camera.GetStreamer().GetSettings();
        ApplyStreamRegisters(link.camera.GetRegisters(), link.camera.GetVideo(), link.camera.GetVideoPeripherals(),
                             link.camera.GetModel().videoPeripherals, settings);
        assembler = std::make_unique<Assembler>(settings);
        pump = std::make_unique<TransferPump>(link, 65536, 4, [this](Received&& r) {
            std::lock_guard lock(mutex);
            assembler->AddTransfer(r);
        });
    }
    ~ChunkStream() { Stop(); }

    FrameStreamer& Streamer() { return link.camera.GetStreamer(); }
    void Start() { link.SetAcquisition(true); }
    void Stop()
    {
        link.SetAcquisition(false);
        pump->Stop();
    }
    bool WaitForFrames(uint64_t count) { return Streamer().WaitForFramesSent(count, 60000ms); }
    // Every frame the camera sent, each once, by frame number.
    std::map<uint32_t, SentFrame> Sent()
    {
        std::map<uint32_t, SentFrame> frames;
        for (const SentFrame& frame : Streamer().GetSentFrames())
            frames[frame.frame] = frame;
        return frames;
    }
    void SetFrameRate(float rate)
    {
        const ModeBlockModel& block = *link.camera.GetVideo()->GetModeBlock(0);
        ASSERT_EQ(link.camera.GetRegisters().WriteQuadlet(block.AddressOf(ModeBlock::FrameRate),
                                                          std::bit_cast<uint32_t>(rate)),
                  0);
    }

    StreamCamera link;
    StreamSettings settings;
    std::mutex mutex;
    std::unique_ptr<Assembler> assembler;
    std::unique_ptr<TransferPump> pump;
};

// The time-stamp steps between frames that follow each other, from frame
// `from` on.
std::vector<uint16_t> TimeStampSteps(const std::map<uint32_t, SentFrame>& sent, uint32_t from)
{
    std::vector<uint16_t> steps;
    for (auto it = sent.lower_bound(from); it != sent.end(); ++it) {
        const auto next = sent.find(it->first + 1);
        if (next != sent.end())
            steps.push_back(static_cast<uint16_t>(next->second.chunk.timeStamp - it->second.chunk.timeStamp));
    }
    return steps;
}

uint16_t Median(std::vector<uint16_t> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

TEST(SimCameraClock, CountsTicksOfTheExponentsUnitFromItsReadingAtPowerUp)
{
    struct Case {
        uint32_t start;
        std::chrono::nanoseconds since;
        int exponent;
        uint32_t reading;
    };
    const Case cases[] = {
        {0x1FFFE, 0ns, -3, 0x1FFFE},
        {0, 1500ms, -3, 1500},
        {0, 1999ms, 0, 1},
        {7, 1234567ns, -9, 7 + 1234567},
        {0, 1234567ns, -6, 1234},
        {0xFFFFFFFF, 2ms, -3, 1},             // 32 bits wrap
        {0, std::chrono::hours(30), 5, 1},    // 100000 s a tick
        {0, std::chrono::hours(300), 6, 1},   // the coarsest
        {5, -3ms, -3, 5},                     // before power-up
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraClockReading(c.start, c.since, c.exponent), c.reading)
            << c.start << " after " << c.since.count() << " ns, exponent " << c.exponent;
}

// Each frame's fields are the facts of its start, and the host receives
// exactly those bytes.
TEST(SimCameraChunkFields, EachFieldSaysWhatHappenedAtTheFrameStart)
{
    ChunkStream stream;
    Camera& camera = stream.link.camera;
    camera.GetPIO()->DriveInput(2, true);
    camera.GetTriggers()->GetPeripherals().SetEncoderPosition(0x12345); // a 16-bit counter
    SequencerModel& sequencer = *camera.GetSequencer();
    ASSERT_EQ(camera.GetRegisters().WriteQuadlet(sequencer.AddressOf(SequencerRegister::Control),
                                                 SequencerRegister::Enabled | SequencerRegister::Loop | 0x00000300),
              0);
    stream.Start();
    ASSERT_TRUE(stream.WaitForFrames(6));
    ASSERT_TRUE(VynTestSupport::WaitUntil(
        [&] {
            std::lock_guard lock(stream.mutex);
            return stream.assembler->complete.size() >= 6;
        },
        60s));
    stream.Stop();

    const std::map<uint32_t, SentFrame> sent = stream.Sent();
    ASSERT_GE(sent.size(), 6u);
    for (const auto& [number, frame] : sent) {
        SCOPED_TRACE(number);
        EXPECT_EQ(frame.chunk.inputStatus, 0x0004) << "port 2 high";
        EXPECT_EQ(frame.chunk.encoderPosition, 0x2345u);
        EXPECT_EQ(frame.chunk.burstNumber, static_cast<uint16_t>(number));
        if (const auto next = sent.find(number + 1); next != sent.end()) {
            EXPECT_EQ(next->second.chunk.sequencerPage, (frame.chunk.sequencerPage + 1) % 4) << "one step a frame";
            EXPECT_GE(static_cast<uint16_t>(next->second.chunk.timeStamp - frame.chunk.timeStamp), 20)
                << "never sooner than a period (20 ms)";
        }
    }
    EXPECT_EQ(Median(TimeStampSteps(sent, 0)), 20);
    std::lock_guard lock(stream.mutex);
    for (const AssembledFrame& frame : stream.assembler->complete) {
        ASSERT_GE(frame.chunk.size(), 2u);
        const uint16_t number = U16At(frame.chunk.data() + ChunkLines(stream.settings) * 8);
        const auto it = std::find_if(sent.begin(), sent.end(),
                                     [&](const auto& entry) { return static_cast<uint16_t>(entry.first) == number; });
        ASSERT_NE(it, sent.end()) << "frame " << number;
        const TestPattern::FrameCheck check = TestPattern::CheckFrame(stream.settings, 0, it->first, frame.image,
                                                                      frame.chunk, 0xFFFFFFFFu, it->second.chunk);
        EXPECT_TRUE(check.ok) << check.message;
        EXPECT_EQ(U16At(frame.chunk.data() + 2), 0x2345) << "a line record's encoder position";
        EXPECT_EQ(U16At(frame.chunk.data() + 4), 0x0004) << "a line record's inputs";
    }
}

// The time stamps rise by one period of the camera's own schedule, and a
// new rate paces the frames that follow at once.
TEST(SimCameraChunkFields, TimeStampsRiseByTheFramePeriodAndFollowARateChangeAtOnce)
{
    ChunkStream stream;
    stream.Start();
    ASSERT_TRUE(stream.WaitForFrames(5));
    EXPECT_EQ(Median(TimeStampSteps(stream.Sent(), 0)), 20);
    stream.SetFrameRate(25.0f);
    // The frame waiting now may keep the old pace; the one after it cannot.
    const uint32_t changed = stream.Sent().rbegin()->first + 1;
    ASSERT_TRUE(stream.WaitForFrames(stream.Streamer().GetFramesSent() + 6));
    stream.Stop();
    const std::vector<uint16_t> steps = TimeStampSteps(stream.Sent(), changed);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(Median(steps), 40);
    for (uint16_t step : steps)
        EXPECT_GE(step, 40);
}
