// A frame's chunk data as a host reads it from the frames it is handed (by
// a frame event, a burst and a FIFO), on the simulated camera, which sends
// every frame field but the raw stream and every line field.
#include "VynUSB3/VynUSB3.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VynUSB3::BufferPtr;
using VynUSB3::ChunkDataField;
using VynTestSupport::WaitUntil;

constexpr uint16_t kChunkFrameWidth = 128;
constexpr uint16_t kChunkFrameLines = 64;

// The camera's bytes of one frame's chunk data, read as the camera lays
// them out (16-bit little-endian values): a record per line (line number,
// encoder position low half, inputs, encoder position high half), then the
// frame fields (number, time stamp, encoder position low half, inputs,
// burst number, sequencer page, encoder position high half).
struct SentChunk {
    struct Line {
        uint16_t number, encoderLow, inputs, encoderHigh;
    };
    std::vector<Line> lines;
    uint16_t number, timeStamp, encoderLow, inputs, burst, page, encoderHigh;
};

SentChunk ReadSent(const uint8_t* bytes, uint32_t lineCount)
{
    size_t at = 0;
    const auto next = [&] {
        const uint16_t value = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    };
    SentChunk sent{};
    for (uint32_t i = 0; i < lineCount; ++i) {
        SentChunk::Line line{};
        line.number = next();
        line.encoderLow = next();
        line.inputs = next();
        line.encoderHigh = next();
        sent.lines.push_back(line);
    }
    sent.number = next();
    sent.timeStamp = next();
    sent.encoderLow = next();
    sent.inputs = next();
    sent.burst = next();
    sent.page = next();
    sent.encoderHigh = next();
    return sent;
}

std::vector<bool> Levels(uint16_t word)
{
    std::vector<bool> levels;
    for (int i = 0; i < 16; ++i)
        levels.push_back(((word >> i) & 1) != 0);
    return levels;
}

ChunkDataField FieldOfId(uint32_t id)
{
    return static_cast<ChunkDataField>(id);
}

// The chunk data of `frame` through each way a host reads it: the raw bytes
// in place and as a copy, the parsed lines and frame values, and GetField
// of every field id; returns the frame number.
uint16_t ExpectChunkDataSent(const BufferPtr& frame)
{
    const uint32_t size = frame.GetRawChunkDataSize();
    const uint8_t* raw = frame.GetRawChunkDataPtr();
    EXPECT_EQ(size, kChunkFrameLines * 8u + 7u * 2u) << "2 bytes a field";
    if (raw == nullptr || size != kChunkFrameLines * 8u + 7u * 2u)
        return 0;
    EXPECT_EQ(frame.GetRawChunkData(), std::vector<uint8_t>(raw, raw + size));
    const SentChunk sent = ReadSent(raw, kChunkFrameLines);

    const VynUSB3::ChunkData& chunk = frame.GetChunkData();
    EXPECT_EQ(&frame.GetChunkData(), &chunk) << "made once per handle";
    EXPECT_EQ(chunk.lineCount, kChunkFrameLines);
    EXPECT_EQ(chunk.lines.size(), size_t{kChunkFrameLines});
    for (size_t i = 0; i < chunk.lines.size() && i < sent.lines.size(); ++i) {
        const SentChunk::Line& line = sent.lines[i];
        EXPECT_EQ(line.number, i) << "the camera numbers its lines";
        EXPECT_EQ(chunk.lines[i].lineNumber, line.number) << "line " << i;
        EXPECT_EQ(chunk.lines[i].encoderPosition, line.encoderLow | uint32_t{line.encoderHigh} << 16) << "line " << i;
        EXPECT_EQ(chunk.lines[i].inputStatus, Levels(line.inputs)) << "line " << i;
    }
    EXPECT_EQ(chunk.frameNumber, sent.number);
    EXPECT_EQ(chunk.encoderPosition, sent.encoderLow | uint32_t{sent.encoderHigh} << 16);
    EXPECT_EQ(chunk.inputStatus, Levels(sent.inputs));

    const uint16_t frameFields[] = {sent.number, sent.timeStamp, sent.encoderLow, sent.encoderLow,
                                    sent.inputs, sent.burst,     sent.page};
    for (uint32_t id = 0; id < 7; ++id)
        EXPECT_EQ(chunk.GetField(FieldOfId(id)), frameFields[id]) << "field " << id;
    EXPECT_EQ(chunk.GetField(FieldOfId(0x100)), sent.number) << "only the low 8 bits count";
    for (uint32_t id = 7; id < 12; ++id) {
        try {
            chunk.GetField(FieldOfId(id));
            ADD_FAILURE() << "field " << id << ": nothing raised";
        } catch (const VynUSB3::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), "Unsupported field.") << "field " << id;
        }
    }
    for (uint32_t id : {12u, 0xFFu, 0x10Cu}) {
        try {
            chunk.GetField(FieldOfId(id));
            ADD_FAILURE() << "id " << id << ": nothing raised";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_STREQ(error.what(), "Invalid ChunkDataField id.") << "id " << id;
            EXPECT_EQ(error.ParamName(), "") << "id " << id;
        }
    }
    return sent.number;
}

// Each frame carries its own chunk data: the frame numbers rise.
void ExpectRisingFrameNumbers(const std::vector<uint16_t>& numbers)
{
    for (size_t i = 1; i < numbers.size(); ++i) {
        const auto step = static_cast<uint16_t>(numbers[i] - numbers[i - 1]);
        EXPECT_TRUE(step >= 1 && step < 0x8000) << numbers[i - 1] << " then " << numbers[i];
    }
}

// Until a host enables chunk data a frame has none: no field, no line, no
// byte, and nothing raised.
TEST(HostChunkDataOff, AFrameWithoutChunkDataHasNoFieldsAndNoBytes)
{
    VynUSB3::GenericCamera camera;
    camera.SetCamera(0);
    camera.SetImageTimeout(5000);
    ASSERT_FALSE(camera.GetEnableChunkData());
    camera.SetAcquire(true);
    const std::optional<BufferPtr> frame = camera.GetRawDataPtr(true);
    camera.SetAcquire(false);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->GetRawChunkDataSize(), 0u);
    EXPECT_TRUE(frame->GetRawChunkData().empty());
    const VynUSB3::ChunkData& chunk = frame->GetChunkData();
    EXPECT_TRUE(chunk.fields.empty());
    EXPECT_TRUE(chunk.lines.empty());
    EXPECT_EQ(chunk.GetField(ChunkDataField::FrameNumber), 0u);
}

// The opened camera at a small size, sending every field it offers.
class HostChunkData : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(5000);
        camera.SetImageSize({kChunkFrameWidth, kChunkFrameLines});
        ASSERT_TRUE(camera.GetChunkDataAvailable());
        const std::vector<ChunkDataField> offered = camera.GetAvailableChunkDataFields();
        const std::vector<ChunkDataField> expected{
            ChunkDataField::FrameNumber,           ChunkDataField::FrameTimeStamp,
            ChunkDataField::FrameEncoderPosition16, ChunkDataField::FrameEncoderPosition32,
            ChunkDataField::FrameInputStatus,      ChunkDataField::FrameBurstNumber,
            ChunkDataField::FrameSequencerPage,    ChunkDataField::LineNumber,
            ChunkDataField::LineEncoderPosition16, ChunkDataField::LineEncoderPosition32,
            ChunkDataField::LineInputStatus};
        ASSERT_EQ(offered, expected);
        camera.SetEnabledChunkDataFields(offered);
        camera.SetEnableChunkData(true);
    }

    void TearDown() override { camera.SetAcquire(false); }

    VynUSB3::GenericCamera camera;
};

TEST_F(HostChunkData, FramesFromAFrameEventCarryTheirChunkData)
{
    std::mutex mutex;
    std::vector<BufferPtr> frames;
    camera.FrameAcquired().Add([&](VynUSB3::Interfaces::IVideoSource& source, const VynUSB3::EventArgs&) {
        // Without waiting: the newest frame, which a later call may see again.
        std::optional<BufferPtr> frame = source.GetImagePtr(false);
        std::lock_guard lock(mutex);
        if (frame && frames.size() < 3 && (frames.empty() || !(frames.back() == *frame)))
            frames.push_back(std::move(*frame));
    });
    camera.SetAcquire(true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return frames.size() == 3;
        },
        20s));
    camera.SetAcquire(false);
    std::lock_guard lock(mutex);
    std::vector<uint16_t> numbers;
    for (const BufferPtr& frame : frames)
        numbers.push_back(ExpectChunkDataSent(frame));
    ExpectRisingFrameNumbers(numbers);
}

TEST_F(HostChunkData, FramesOfABurstCarryTheirChunkData)
{
    camera.SetAcquire(true);
    camera.PrepareBurst(3);
    const std::vector<BufferPtr> burst = camera.GetBurst();
    camera.SetAcquire(false);
    ASSERT_EQ(burst.size(), 3u);
    std::vector<uint16_t> numbers;
    for (const BufferPtr& frame : burst)
        numbers.push_back(ExpectChunkDataSent(frame));
    ExpectRisingFrameNumbers(numbers);
}

// A handle's chunk data is parsed once, also when two threads ask for it
// first at the same time, and a copy made meanwhile reads the same values.
TEST_F(HostChunkData, TwoThreadsReadingOneHandleGetOneParse)
{
    camera.SetAcquire(true);
    const std::optional<BufferPtr> frame = camera.GetImagePtr(true);
    camera.SetAcquire(false);
    ASSERT_TRUE(frame.has_value());
    const VynUSB3::ChunkData* seen[2]{};
    std::optional<BufferPtr> copy;
    {
        std::jthread first([&] { seen[0] = &frame->GetChunkData(); });
        std::jthread second([&] {
            seen[1] = &frame->GetChunkData();
            EXPECT_EQ(frame->GetRawChunkData().size(), frame->GetRawChunkDataSize());
        });
        copy = *frame;
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(copy->GetChunkData().GetField(ChunkDataField::FrameNumber),
              frame->GetChunkData().GetField(ChunkDataField::FrameNumber));
}

// Raw frames too: the chunk data is the camera's, whatever the conversion.
TEST_F(HostChunkData, FramesOfAFifoCarryTheirChunkData)
{
    VynUSB3::BufferFifo fifo = camera.GetRawBufferFifo();
    fifo.SetCapacity(3);
    fifo.SetEnabled(true);
    camera.SetAcquire(true);
    ASSERT_TRUE(WaitUntil([&] { return fifo.GetSize() == 3; }, 20s));
    camera.SetAcquire(false);
    std::vector<uint16_t> numbers;
    for (int i = 0; i < 3; ++i) {
        const BufferPtr frame = fifo.Front();
        fifo.Pop();
        EXPECT_TRUE(frame.GetRaw());
        numbers.push_back(ExpectChunkDataSent(frame));
    }
    ExpectRisingFrameNumbers(numbers);
}

} // namespace
