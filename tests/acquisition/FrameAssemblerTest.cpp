/*
 * Tests for FrameAssembler, run through AssemblyRig. They cover where numbered and sequential
 * packets land in a frame, and how per-port counters are widened. They check the order of outlets
 * and counting when a frame completes, and when frames are given up in single-frame and
 * multi-frame mode. They also cover flush packets in packet modes 1 and 2, and a failed frame
 * beginning. Each payload fills one 1020-byte slot, as the byte ranges in the checks assume.
 */
#include "AssemblyRig.h"

#include "imaging/BufferPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace CVynUSB3;
using namespace CVynUSB3::Testing;

namespace {

// A frame completes when this many slots have been written.
constexpr uint64_t kTwoSlots = 2 * kPacketPayloadBytes;
constexpr uint64_t kThreeSlots = 3 * kPacketPayloadBytes;

// True when every byte in [begin, end) of the bytes is value.
bool All(const uint8_t* bytes, size_t begin, size_t end, uint8_t value)
{
    for (size_t i = begin; i < end; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

} // namespace

TEST(FrameAssembly, NumberedPacketsGoToTheirSlotsInAnyOrderAcrossPorts)
{
    // The initial partial counter is 7, and slots arrive out of order across two ports; only the
    // third slot completes the frame.
    AssemblyRig rig(kThreeSlots, 0, {}, 7);
    rig.SendNumbered(3, 1, Filled(0x22), 1);
    rig.SendNumbered(3, 0, Filled(0x11), 0);
    EXPECT_TRUE(rig.TakeCompleted().empty());
    rig.SendNumbered(3, 2, Filled(0x33), 0);
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 1u);
    const uint8_t* body = frames[0].Body();
    EXPECT_TRUE(All(body, 0, 1020, 0x11));
    EXPECT_TRUE(All(body, 1020, 2040, 0x22));
    EXPECT_TRUE(All(body, 2040, 3060, 0x33));
    EXPECT_EQ(frames[0].GetFrameId(), 3);
    EXPECT_EQ(frames[0].GetPartialCounter(), 7u); // the initial partial counter
    EXPECT_EQ(rig.assembler.GetNumOfAcquiredFrames(), 1u);
    EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 0u);
}

TEST(FrameAssembly, CountersWidenPerPortAndSlotsOutsideThePartAreNeitherWrittenNorCounted)
{
    AssemblyRig rig(kThreeSlots);
    // Each port widens its own counter: port 0 runs 65534..65537, port 1 runs -1 and 0. Of all
    // six, only port 1's slot 0 falls inside the three-slot part.
    for (uint16_t counter : {65534, 65535, 0, 1})
        rig.SendNumbered(1, counter, Filled(0xAA), 0);
    for (uint16_t counter : {65535, 0})
        rig.SendNumbered(1, counter, Filled(0xBB), 1);
    ASSERT_EQ(rig.assembler.begun.size(), 1u);
    const BufferSharedPtr& frame = rig.assembler.begun[0];
    const Array<uint32_t>& counters = frame->GetPacketCounters();
    ASSERT_EQ(counters.Count(), 2u);
    EXPECT_EQ(counters[0], 65537u); // 65534, 65535, 65536, 65537
    EXPECT_EQ(counters[1], 0u); // its own sequence: -1, then 0
    // Only port 1's slot 0 lies inside the part: slots 65534..65537 and -1 are not counted.
    EXPECT_EQ(frame->GetBytesWritten(), kPacketPayloadBytes);
    EXPECT_TRUE(All(frame->GetPayload(), 0, 1020, 0xBB));
    EXPECT_TRUE(rig.TakeCompleted().empty());
}

TEST(FrameAssembly, AFirstCounterOf65535IsSlotMinusOneAndIsNotWritten)
{
    AssemblyRig rig(kTwoSlots);
    // A first counter of 65535 widens to -1, so its bytes are dropped and the frame still needs
    // slots 0 and 1.
    rig.SendNumbered(9, 65535, Filled(0xEE));
    rig.SendNumbered(9, 0, Filled(0x11));
    EXPECT_TRUE(rig.TakeCompleted().empty()); // slot -1 did not count
    rig.SendNumbered(9, 1, Filled(0x22));
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(All(frames[0].Body(), 0, 1020, 0x11));
    EXPECT_TRUE(All(frames[0].Body(), 1020, 2040, 0x22));
}

TEST(FrameAssembly, SequentialFramesAppendFromTheirStartAndReportPartialCounterZero)
{
    // Sequential frames report partial counter 0 and frame id 0, whatever the rig was prepared
    // with.
    AssemblyRig rig(kTwoSlots, 0, {}, 7);
    rig.SendSequential(true, Filled(0x01));
    rig.SendSequential(false, Filled(0x02));
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(All(frames[0].Body(), 0, 1020, 0x01));
    EXPECT_TRUE(All(frames[0].Body(), 1020, 2040, 0x02));
    EXPECT_EQ(frames[0].GetPartialCounter(), 0u);
    EXPECT_EQ(frames[0].GetFrameId(), 0);
}

TEST(FrameAssembly, PacketsAreIgnoredWhilePacketInputIsOff)
{
    AssemblyRig rig(kPacketPayloadBytes);
    rig.assembler.DisablePacketInput();
    rig.SendNumbered(1, 0, Filled(1));
    EXPECT_TRUE(rig.TakeCompleted().empty());
    EXPECT_TRUE(rig.assembler.begun.empty());
    rig.assembler.EnablePacketInput();
    rig.SendNumbered(1, 0, Filled(1));
    EXPECT_EQ(rig.TakeCompleted().size(), 1u);
}

TEST(FrameAssembly, ACompleteFrameReachesFifoAndQueueBeforeTheSlotsAndIsCountedAfterThem)
{
    // Records what the outlets held at the moment of notification: the FIFO's back, the queue's
    // latest frame and the acquired count.
    struct Probe final : IVideoSource::Slot {
        AssemblyRig* rig = nullptr;
        bool inFifo = false, inQueue = false;
        uint32_t countAtNotify = 99;
        void Notify(IVideoSource* source, BufferPtr frame) override
        {
            EXPECT_EQ(source, &rig->source);
            inFifo = rig->fifo.Back() == frame;
            inQueue = rig->queue.WaitLatest(0) == frame.GetSharedPtr();
            countAtNotify = rig->assembler.GetNumOfAcquiredFrames();
        }
    } probe;
    AssemblyRig rig(kPacketPayloadBytes);
    probe.rig = &rig;
    rig.events.rawFrameAcquiredSignal.Connect(&probe);
    rig.SendNumbered(1, 0, Filled(1));
    EXPECT_TRUE(probe.inFifo);
    EXPECT_TRUE(probe.inQueue);
    // A count of 0 at notification and 1 afterwards shows the count rises only after the signal.
    EXPECT_EQ(probe.countAtNotify, 0u);
    EXPECT_EQ(rig.assembler.GetNumOfAcquiredFrames(), 1u);
    EXPECT_EQ(rig.queue.GetFifoSize(), 1u);
}

TEST(FrameAssembly, TheAcquiredFrameCountSaturates)
{
    AssemblyRig rig(kPacketPayloadBytes);
    // Starting at max - 1, three frames step the count to max and then hold it there. The exchange
    // returns max and resets the count, so the next frame makes it 1.
    rig.assembler.ExchangeNumOfAcquiredFrames(std::numeric_limits<uint32_t>::max() - 1);
    for (uint8_t id = 0; id < 3; ++id)
        rig.SendNumbered(id, 0, Filled(id));
    EXPECT_EQ(rig.TakeCompleted().size(), 3u);
    EXPECT_EQ(rig.assembler.ExchangeNumOfAcquiredFrames(0), std::numeric_limits<uint32_t>::max());
    rig.SendNumbered(3, 0, Filled(3));
    EXPECT_EQ(rig.assembler.GetNumOfAcquiredFrames(), 1u);
}

TEST(FrameAssembly, SingleFrameModeLosesTheUnfinishedFrameWhenTheNextOneBegins)
{
    {
        // Multi-frame assembly is off by default, so a second start of frame loses the first.
        SCOPED_TRACE("start of frame");
        AssemblyRig rig(kTwoSlots);
        rig.SendSequential(true, Filled(1));
        rig.SendSequential(true, Filled(2));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        rig.SendSequential(false, Filled(3));
        const auto frames = rig.TakeCompleted();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_TRUE(All(frames[0].Body(), 0, 1020, 2));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
    }
    {
        SCOPED_TRACE("new frame id, then a late packet of a completed frame");
        AssemblyRig rig(kTwoSlots);
        rig.SendNumbered(4, 0, Filled(1));
        rig.SendNumbered(5, 0, Filled(2));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        rig.SendNumbered(5, 1, Filled(2));
        EXPECT_EQ(rig.TakeCompleted().size(), 1u);
        // Counter 2 begins a new frame 5 without counting a loss; that frame is then lost when
        // frame 6 begins, leaving only frame 6 in assembly.
        rig.SendNumbered(5, 2, Filled(9)); // late: begins a frame 5 again
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        rig.SendNumbered(6, 0, Filled(3));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 2u);
        EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 1u);
    }
}

TEST(FrameAssembly, MultiFrameModeCompletesInterleavedFramesFromTwoPorts)
{
    AssemblyRig rig(kTwoSlots);
    // Frames complete in the order their last slot arrives, so frame 7 comes out first.
    rig.assembler.SetMultiFrameAssembly(true);
    rig.SendNumbered(7, 0, Filled(0x70), 0);
    rig.SendNumbered(8, 0, Filled(0x80), 1);
    rig.SendNumbered(7, 1, Filled(0x71), 1);
    rig.SendNumbered(8, 1, Filled(0x81), 0);
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].GetFrameId(), 7);
    EXPECT_TRUE(All(frames[0].Body(), 0, 1020, 0x70));
    EXPECT_TRUE(All(frames[0].Body(), 1020, 2040, 0x71));
    EXPECT_EQ(frames[1].GetFrameId(), 8);
    EXPECT_TRUE(All(frames[1].Body(), 0, 1020, 0x80));
    EXPECT_TRUE(All(frames[1].Body(), 1020, 2040, 0x81));
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 0u);
}

TEST(FrameAssembly, MultiFrameModeGivesUpFramesByAgeAndByIdDistance)
{
    {
        SCOPED_TRACE("age");
        AssemblyRig rig(kTwoSlots);
        rig.assembler.SetMultiFrameAssembly(true);
        rig.SendNumbered(1, 0, Filled(1));
        // The age check runs on a switch between frames: 1000 ms is still kept, 1001 ms gives
        // frame 1 up before a fresh frame 1 is begun.
        rig.clock.now += 1000;
        rig.SendNumbered(2, 0, Filled(2)); // exactly 1.0 s: kept
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 0u);
        rig.clock.now += 1;
        rig.SendNumbered(1, 1, Filled(1)); // a switch back to frame 1 ages it out first
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 2u); // frame 2 and a new frame 1
    }
    {
        SCOPED_TRACE("distance");
        AssemblyRig rig(kTwoSlots);
        rig.assembler.SetMultiFrameAssembly(true);
        rig.SendNumbered(200, 0, Filled(1));
        rig.SendNumbered(201, 0, Filled(1));
        // Distance is counted modulo 256: (8 - 200) mod 256 = 64 is given up, (8 - 201) mod 256 =
        // 63 is kept.
        rig.SendNumbered(8, 0, Filled(2)); // 64 behind 8 is 200 (wrapping): given up; 201 is 63 behind
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 2u);
        rig.SendNumbered(201, 1, Filled(1));
        const auto frames = rig.TakeCompleted();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].GetFrameId(), 201);
    }
}

TEST(FrameAssembly, PrepareAndStopDropFramesWithoutLosingThem)
{
    AssemblyRig rig(kTwoSlots);
    rig.assembler.SetMultiFrameAssembly(true);
    rig.SendNumbered(1, 0, Filled(1));
    rig.SendNumbered(2, 0, Filled(1));
    // Prepare and Stop both discard frames in assembly without raising the lost count.
    rig.assembler.Prepare(1, {});
    EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 0u);
    rig.SendNumbered(3, 0, Filled(1));
    rig.assembler.Stop();
    EXPECT_EQ(rig.assembler.GetFramesInAssembly(), 0u);
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 0u);
    EXPECT_TRUE(rig.assembler.GetMultiFrameAssembly()); // kept across acquisitions
}

namespace {

struct FlushCase {
    const char* name;
    bool numbered;
    uint8_t packetMode;
    uint32_t partialCounter;
    uint32_t flushedFrameNumber;
    // payloadBytesKept 0 means none of the flush packet's payload reaches the frame.
    size_t payloadBytesKept; // of the flush packet, from the start of its slot
};

} // namespace

TEST(FrameAssembly, FlushPacketsEndTheFrameInBothLayouts)
{
    // Mode 1 reads the partial counter from bytes 0..1 (0x02, 0x01 gives 0x0102) and keeps none of
    // the payload. Mode 2 reads it from bytes 1016..1017 (0x0504) and keeps 1016 bytes. Only the
    // sequential layout reads a flushed frame number, from bytes 1018..1019 (0x0706).
    const FlushCase cases[] = {
        {"sequential, mode 1", false, 1, 0x0102, 0, 0},
        {"sequential, mode 2", false, 2, 0x0504, 0x0706, 1016},
        {"numbered, mode 1", true, 1, 0x0102, 0, 0},
        {"numbered, mode 2", true, 2, 0x0504, 0, 1016},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.name);
        AssemblyRig rig(4 * kPacketPayloadBytes);
        rig.assembler.SetPacketMode(c.packetMode);
        Payload flush = Filled(0x99);
        flush[0] = 0x02, flush[1] = 0x01;
        flush[1016] = 0x04, flush[1017] = 0x05, flush[1018] = 0x06, flush[1019] = 0x07;
        if (c.numbered) {
            rig.SendNumbered(2, 0, Filled(0x11));
            rig.SendNumbered(2, 1, flush, 0, true);
        } else {
            rig.SendSequential(true, Filled(0x11));
            rig.SendSequential(false, flush, true);
        }
        const auto frames = rig.TakeCompleted();
        ASSERT_EQ(frames.size(), 1u);
        const BufferPtr& frame = frames[0];
        EXPECT_TRUE(frame.GetFlushed());
        EXPECT_EQ(frame.GetPartialCounter(), c.partialCounter);
        EXPECT_EQ(frame.GetFlushedFrameNumber(), c.flushedFrameNumber);
        EXPECT_TRUE(All(frame.Body(), 0, 1020, 0x11));
        EXPECT_EQ(std::memcmp(frame.Body() + 1020, flush.data(), c.payloadBytesKept), 0);
        // Everything past the kept bytes stays zero up to the end of the four-slot frame.
        EXPECT_TRUE(All(frame.Body(), 1020 + c.payloadBytesKept, 4 * 1020, 0));
    }
}

TEST(FrameAssembly, ModeTwoMovesTheFrameFieldsBehindAllLineRecords)
{
    // 100 line records of 4 bytes, 6 bytes of frame fields; 10 lines were taken.
    const ChunkLayout layout{406, 6, 100, 4, 0};
    AssemblyRig rig(kPacketPayloadBytes, layout.totalBytes, layout);
    rig.assembler.SetPacketMode(2);
    Payload image = Filled(0x11);
    // In mode 2, bytes 1016..1017 of the flushed image packet say 10 lines were taken.
    image[1016] = 10, image[1017] = 0; // partial counter: 10 lines
    rig.SendSequential(true, image, true);
    Payload chunk{};
    for (size_t i = 0; i < 40; ++i)
        chunk[i] = static_cast<uint8_t>(0xA0 + i / 4);
    const uint8_t fields[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(chunk.data() + 40, fields, 6);
    rig.SendSequential(false, chunk, true, true);
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 1u);
    const uint8_t* records = frames[0].GetRawChunkDataPtr();
    // The raw chunk data starts with a header of whatever size is left over beyond the layout's
    // bytes.
    const size_t header = frames[0].GetRawChunkDataSize() - layout.totalBytes;
    records += header;
    EXPECT_EQ(std::memcmp(records, chunk.data(), 40), 0);
    EXPECT_TRUE(All(records, 40, 400, 0));
    // The 10 records stay at the front, records 10..99 stay zero, and the fields move from offset
    // 40 to 400, behind all 100 records.
    EXPECT_EQ(std::memcmp(records + 400, fields, 6), 0);
}

TEST(FrameAssembly, AFrameThatFindsNoMemoryIsLostAndCollectingGoesOn)
{
    for (bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered" : "sequential");
        AssemblyRig rig(kTwoSlots);
        // Only the first frame beginning fails.
        rig.assembler.failBegins = 1;
        auto send = [&](uint8_t frameId, uint16_t counter, uint8_t value) {
            if (numbered)
                rig.SendNumbered(frameId, counter, Filled(value));
            else
                rig.SendSequential(counter == 0, Filled(value));
        };
        EXPECT_NO_THROW(send(1, 0, 1));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
        send(1, 1, 1); // the rest of the lost frame is not begun again
        // The failed frame was never recorded, and its second packet did not begin it again.
        EXPECT_TRUE(rig.assembler.begun.empty());
        send(2, 0, 2);
        send(2, 1, 2);
        const auto frames = rig.TakeCompleted();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_TRUE(All(frames[0].Body(), 0, 2040, 2));
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
    }
}

TEST(FrameAssembly, ARepeatedNumberedPacketDoesNotStandInForALostOne)
{
    AssemblyRig rig(kThreeSlots);
    rig.SendNumbered(1, 0, Filled(1));
    rig.SendNumbered(1, 1, Filled(1));
    // The duplicate of slot 1 leaves the three-slot frame one slot short, so the next frame id
    // counts it lost.
    rig.SendNumbered(1, 1, Filled(1)); // slot 2 never arrives
    EXPECT_TRUE(rig.TakeCompleted().empty());
    rig.SendNumbered(2, 0, Filled(2));
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
}

TEST(FrameAssembly, ASequentialFrameRestartedOverSeveralPortsIsLost)
{
    AssemblyRig rig(kTwoSlots);
    // Even with multi-frame assembly on, a new start of frame loses the unfinished sequential
    // frame.
    rig.assembler.SetMultiFrameAssembly(true);
    rig.SendSequential(true, Filled(1));
    rig.SendSequential(true, Filled(2)); // the first frame's second packet never came
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
    rig.SendSequential(false, Filled(3));
    const auto frames = rig.TakeCompleted();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(All(frames[0].Body(), 0, 1020, 2));
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
}
