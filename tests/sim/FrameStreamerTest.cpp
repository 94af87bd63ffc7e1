/*
 * Streams frames from simulated cameras through a TransferPump and rebuilds them in Assemblers,
 * then checks packet headers, frame ids and the pixels of every frame. StreamUntil is the common
 * path: it switches acquisition on, feeds every received transfer to an assembler under a mutex,
 * and stops once a predicate on the collected data holds. Each test first configures
 * StreamSettings and selects an alternate setting, then adds stream faults, then streams. It
 * compares what arrived with TestPattern and with the streamer's record of sent frames.
 */
#include "StreamLink.h"

#include "sim/SecondHead.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

// The routes name this alternate setting "bulk"; the isochronous routes use settings 1 to 4.
constexpr uint8_t BulkSetting = 5;

// What arrived while the camera streamed: every transfer and the frames put
// together from them (one assembler, or one per port).
struct Streamed {
    std::vector<Received> transfers;
    std::vector<Assembler> assemblers;

    // With one assembler per port, frames come out grouped by assembler, not in arrival order.
    std::vector<AssembledFrame> Frames(uint8_t stream) const
    {
        std::vector<AssembledFrame> frames;
        for (const Assembler& assembler : assemblers)
            for (const AssembledFrame& frame : assembler.complete)
                if (frame.stream == stream)
                    frames.push_back(frame);
        return frames;
    }
    size_t CountFrames(uint8_t stream) const { return Frames(stream).size(); }
};

// Streams until `done` holds (at most 10 s), then switches acquisition off
// and stops the host.
Streamed StreamUntil(StreamCamera& link, const StreamSettings& settings, std::function<bool(const Streamed&)> done,
                     bool assemblePerPort = false, size_t length = 131072, size_t inFlight = 4)
{
    Streamed streamed;
    // One assembler per port when assemblePerPort is set, otherwise a single assembler for every
    // port; each one starts as a copy built from settings.
    streamed.assemblers.assign(assemblePerPort ? link.ports.size() : 1, Assembler(settings));
    std::mutex mutex;
    std::condition_variable changed;
    TransferPump pump(link, length, inFlight, [&](Received&& received) {
        std::lock_guard lock(mutex);
        // The transfer is added to its assembler before it is moved into transfers, because after
        // the move `received` can no longer be used.
        streamed.assemblers[assemblePerPort ? received.port : 0].AddTransfer(received);
        streamed.transfers.push_back(std::move(received));
        // Waking the waiter makes it test `done` again after every transfer.
        changed.notify_all();
    });
    link.SetAcquisition(true);
    {
        std::unique_lock lock(mutex);
        // Generous: a sanitized build on a loaded machine streams slowly; a
        // test that gets its frames returns at once.
        changed.wait_for(lock, 120s, [&] { return done(streamed); });
    }
    link.SetAcquisition(false);
    pump.Stop();
    return streamed;
}

std::function<bool(const Streamed&)> FramesOfEveryHead(size_t count, uint32_t heads)
{
    // Counts any assembled frames, whatever their numbers, for heads 0 to heads - 1.
    return [=](const Streamed& streamed) {
        for (uint8_t h = 0; h < heads; ++h)
            if (streamed.CountFrames(h) < count)
                return false;
        return true;
    };
}

// The frame number an assembled frame carries: its id, or for version 0
// the frame its pixels show.
uint32_t NumberOf(const StreamSettings& settings, const AssembledFrame& frame)
{
    if (settings.headerVersion == 1)
        return frame.frameId;
    // 0xFFFFFFFF marks a frame whose pixels match no frame number, so it never matches a wanted
    // number.
    return TestPattern::IdentifyFrame(settings, frame.stream, frame.image, 0, 64).value_or(0xFFFFFFFFu);
}

// Frames 0 to count - 1 of every head are complete.
std::function<bool(const Streamed&)> FirstFramesOfEveryHead(const StreamSettings& settings, uint32_t count)
{
    // Stricter than FramesOfEveryHead: for each head, every one of the numbers 0 to count - 1 must
    // have been assembled.
    return [=](const Streamed& streamed) {
        for (uint8_t h = 0; h < settings.heads; ++h) {
            std::set<uint32_t> numbers;
            for (const AssembledFrame& frame : streamed.Frames(h))
                numbers.insert(NumberOf(settings, frame));
            for (uint32_t n = 0; n < count; ++n)
                if (numbers.count(n) == 0)
                    return false;
        }
        return true;
    };
}

StreamSettings Small(StreamSettings settings, uint32_t width = 160, uint32_t height = 40)
{
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = 0;
    return settings;
}

TEST(SimFrameStreamer, TheHeaderVersionFollowsTheDeviceFamily)
{
    for (uint32_t family : {5u, 6u, 8u, 9u, 15u, 27u, 28u}) {
        Camera camera(CameraModel::ForFamily(family));
        // Families 8, 9 and 27 and above use header version 1; 5, 6 and 15 use version 0.
        const uint8_t expected = (family == 8 || family == 9 || family >= 27) ? 1 : 0;
        EXPECT_EQ(camera.GetStreamer().GetSettings().headerVersion, expected) << family;
    }
}

TEST(SimFrameStreamer, EveryPixelOfEveryFrameArrivesOverEachRoute)
{
    struct Route {
        const char* name;
        uint32_t family;
        size_t ports;
        uint8_t altSetting;
        bool assemblePerPort;
        std::function<void(StreamSettings&)> adjust;
    };
    // Each route combines a family, a port count, an alternate setting and a settings change, so
    // that together the routes cover both header versions, bulk and isochronous transfers, several
    // pixel codings, and several chunk, head and port layouts.
    const Route routes[] = {
        {"version 0, bulk, Mono 8", 5, 1, BulkSetting, false, [](StreamSettings&) {}},
        {"version 1, isochronous, Mono 12 with line and frame chunk fields", 8, 1, 1, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::Mono12;
             s.chunk.enabled = true;
             s.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::LineInputStatus | ChunkBit::FrameNumber |
                                 ChunkBit::FrameEncoderPosition16 | ChunkBit::FrameEncoderPosition32;
         }},
        {"version 1, two ports in turns of 3 packets, bulk, RGB 24", 8, 2, BulkSetting, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::RGB24;
             s.packetsPerPortTurn = 3;
         }},
        {"version 1, three ports shuffled, isochronous, YUV 4:2:2, two heads", 8, 3, 2, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::YUV422;
             s.shuffleAcrossPorts = true;
             s.heads = 2;
         }},
        {"version 1, counters from 65530, Raw 16 with a raw stream", 8, 1, BulkSetting, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::Raw16;
             s.counterStart = 65530;
             s.chunk.enabled = true;
             s.chunk.fieldMask = ChunkBit::FrameRawStream | ChunkBit::FrameTimeStamp;
             s.chunk.rawStreamBytes = 3000;
         }},
        {"version 0, two heads, isochronous, Mono 16 flipped, chunk data", 5, 1, 3, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::Mono16;
             s.heads = 2;
             s.flip = 3;
             s.chunk.enabled = true;
             s.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::FrameNumber;
         }},
        {"version 0, two ports, whole frames in turn, bulk, Raw 12", 5, 2, BulkSetting, true,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::Raw12;
             s.framesPerSecond = 200;
         }},
        {"version 1, planar RGB, four bytes per chunk field", 9, 1, 4, false,
         [](StreamSettings& s) {
             s.colorCoding = StreamCoding::RGB24Planar;
             s.chunk.enabled = true;
             s.chunk.bytesPerField = 4;
             s.chunk.fieldMask = ChunkBit::LineEncoderPosition16 | ChunkBit::FrameBurstNumber;
         }},
    };
    constexpr size_t Frames = 5;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        StreamCamera link(CameraModel::ForFamily(route.family, L"S1", route.ports));
        // The settings returned by Configure are the ones the checks below use.
        const StreamSettings settings = link.Configure([&](StreamSettings& s) {
            s = Small(s);
            route.adjust(s);
        });
        // The alternate setting is selected before streaming starts.
        link.Select(route.altSetting);
        const Streamed streamed =
            StreamUntil(link, settings, FirstFramesOfEveryHead(settings, Frames), route.assemblePerPort);
        for (uint8_t head = 0; head < settings.heads; ++head) {
            SCOPED_TRACE(testing::Message() << "head " << int(head));
            std::set<uint32_t> numbers;
            for (const AssembledFrame& frame : streamed.Frames(head)) {
                const uint32_t number = NumberOf(settings, frame);
                numbers.insert(number);
                const TestPattern::FrameCheck check =
                    TestPattern::CheckFrame(settings, head, number, frame.image, frame.chunk, 0xFFFFFFFFu,
                                            SentChunkFacts(link.camera.GetStreamer(), head, number));
                EXPECT_TRUE(check.ok) << check.message;
                EXPECT_FALSE(frame.flushed);
            }
            // Each of the first five numbers must be assembled exactly once for every head, so a
            // duplicated frame is also a failure.
            for (uint32_t n = 0; n < Frames; ++n)
                EXPECT_EQ(numbers.count(n), 1u) << "frame " << n;
        }
        // Every port must carry at least one successful non-empty transfer, which shows that
        // multi-port routes really use all their ports.
        for (uint32_t p = 0; p < route.ports; ++p) {
            EXPECT_TRUE(std::any_of(streamed.transfers.begin(), streamed.transfers.end(),
                                    [&](const Received& r) { return r.port == p && r.ok && r.length > 0; }))
                << "port " << p;
        }
    }
}

TEST(SimFrameStreamer, HeadersCountPacketsPerPartAndFrameIdsWrap)
{
    StreamCamera link(CameraModel::ForFamily(8, L"S1", 2));
    const StreamSettings settings = link.Configure([](StreamSettings& s) {
        s = Small(s, 64, 16); // two image packets and one chunk packet a frame
        s.packetsPerPortTurn = 2;
        // The counter starts at 65535, so each frame's second image packet wraps it to 0.
        s.counterStart = 65535;
        s.heads = 2;
        s.chunk.enabled = true;
        s.chunk.fieldMask = ChunkBit::FrameNumber;
    });
    link.Select(BulkSetting);
    // 300 frames per head is more than 256, so the 8-bit frame ids wrap at least once.
    const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(300, 2));
    const std::vector<ArrivedPacket>& packets = streamed.assemblers[0].packets;

    // The master carries the image packets (counters 65535, 0), the slave
    // the chunk packet (counter 65535), each head with its own frame ids.
    std::vector<uint32_t> ids[2];
    for (const ArrivedPacket& p : packets) {
        ASSERT_TRUE(p.header.valid);
        ASSERT_LT(p.header.stream, 2);
        EXPECT_FALSE(p.header.flush);
        // With turns of two packets, the image packets arrive on port 0 and the chunk packet on
        // port 1.
        EXPECT_EQ(p.port, p.header.chunk ? 1u : 0u);
        if (p.header.chunk) {
            EXPECT_EQ(p.header.counter, 65535);
            EXPECT_EQ(U16At(p.payload.data()) & 0xFF, p.header.frameId); // the chunk's frame number
        } else if (p.header.counter == 65535) {
            // Records the frame id of each frame's first image packet, separately for each head.
            ids[p.header.stream].push_back(p.header.frameId);
        } else {
            EXPECT_EQ(p.header.counter, 0);
        }
    }
    for (const auto& head : ids) {
        ASSERT_GE(head.size(), 300u);
        for (size_t n = 0; n < 300; ++n)
            ASSERT_EQ(head[n], n & 0xFF) << n;
    }
}

TEST(SimFrameStreamer, VersionZeroMarksTheStartOfEachFrame)
{
    StreamCamera link(CameraModel::ForFamily(5));
    const StreamSettings settings = link.Configure([](StreamSettings& s) {
        s = Small(s); // seven image packets
        s.heads = 2;
        s.chunk.enabled = true;
        s.chunk.fieldMask = ChunkBit::LineNumber; // 80 bytes: one chunk packet
    });
    link.Select(BulkSetting);
    const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(4, 2));
    size_t inFrame[2] = {0, 0};
    for (const ArrivedPacket& p : streamed.assemblers[0].packets) {
        ASSERT_TRUE(p.header.valid);
        ASSERT_LT(p.header.stream, 2);
        // The two heads' packets interleave, so each head keeps its own position within its frame.
        size_t& index = inFrame[p.header.stream];
        if (p.header.startOfFrame)
            index = 0;
        EXPECT_EQ(p.header.startOfFrame, index == 0);
        // The chunk packet is the eighth, after the seven image packets.
        EXPECT_EQ(p.header.chunk, index == 7);
        EXPECT_EQ(p.header.word >> 25, 0u);
        ++index;
    }
}

// A frame interrupted by a flush must arrive marked as flushed, with its part count, and its sent
// parts must still be correct, in both header layouts.
TEST(SimFrameStreamer, FlushedFramesInBothLayouts)
{
    struct Case {
        uint32_t family;
        uint8_t packetMode;
    };
    for (const Case& c : {Case{5, 0}, Case{5, 2}, Case{8, 1}, Case{8, 2}}) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " packet mode " << int(c.packetMode));
        StreamCamera link(CameraModel::ForFamily(c.family));
        const StreamSettings settings = link.Configure([&](StreamSettings& s) {
            s = Small(s, 256, 400);
            s.packetMode = c.packetMode;
            s.combinerSize = 400;
            s.chunk.enabled = true;
            s.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::LineEncoderPosition16 | ChunkBit::LineInputStatus |
                                ChunkBit::LineEncoderPosition32 | ChunkBit::FrameNumber | ChunkBit::FrameTimeStamp;
        });
        // The test expects frame 1 to be flushed after 130 parts and frame 2 after none.
        link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Flush, 0, 1, 0, 130});
        link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Flush, 0, 2, 0, 0});
        link.Select(BulkSetting);
        const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(4, 1));
        const std::vector<AssembledFrame> frames = streamed.Frames(0);
        ASSERT_GE(frames.size(), 4u);
        for (uint32_t n = 0; n < 4; ++n) {
            const AssembledFrame& frame = frames[n];
            const uint32_t parts = n == 1 ? 130 : n == 2 ? 0 : 400;
            // A frame is flushed exactly when it has fewer than 400 parts.
            EXPECT_EQ(frame.flushed, parts < 400) << n;
            if (frame.flushed) {
                EXPECT_EQ(frame.partialCounter, parts) << n;
            }
            // flushedFrameNumber is checked only for family 5 in packet mode 2.
            if (frame.flushed && c.family == 5 && c.packetMode == 2) {
                EXPECT_EQ(frame.flushedFrameNumber, n);
            }
            // Frame ids exist only in version 1 headers.
            if (settings.headerVersion == 1) {
                EXPECT_EQ(frame.frameId, n);
            }
            const TestPattern::FrameCheck check = TestPattern::CheckFrame(
                settings, 0, n, frame.image, frame.chunk, parts, SentChunkFacts(link.camera.GetStreamer(), 0, n));
            EXPECT_TRUE(check.ok) << check.message;
        }
    }
}

// The (frame id, counter) of every packet of stream 0, in arrival order,
// with -1 for packets that are not valid.
std::vector<std::pair<int, int>> Trace(const Streamed& streamed)
{
    std::vector<std::pair<int, int>> trace;
    for (const ArrivedPacket& p : streamed.assemblers[0].packets)
        if (!p.header.valid)
            trace.emplace_back(-1, -1);
        else if (p.header.stream == 0)
            trace.emplace_back(p.header.frameId, p.header.counter);
    return trace;
}

TEST(SimFrameStreamer, PacketFaultsShowInTheStream)
{
    using Kind = StreamFault::Kind;
    struct Case {
        const char* name;
        StreamFault fault;
        std::vector<std::pair<int, int>> trace; // from the packet that frame 1's packet 3 follows
        bool frameOneCompletes;
    };
    // Lost: packet 3 never arrives, so frame 1 cannot complete. Late by five: packet 3 arrives
    // after five later packets, and the frame still completes. Invalid header and another stream:
    // a decoy arrives just before the real packet 3; the other-stream decoy is not shown in the
    // trace.
    const Case cases[] = {
        {"lost", {Kind::Lose, 0, 1, 3}, {{1, 2}, {1, 4}, {1, 5}}, false},
        {"doubled", {Kind::Duplicate, 0, 1, 3}, {{1, 2}, {1, 3}, {1, 3}, {1, 4}}, true},
        {"late by five", {Kind::Late, 0, 1, 3, 5}, {{1, 2}, {1, 4}, {1, 5}, {1, 6}, {2, 0}, {2, 1}, {1, 3}, {2, 2}},
         true},
        {"an invalid header first", {Kind::InvalidHeader, 0, 1, 3}, {{1, 2}, {-1, -1}, {1, 3}}, true},
        {"another stream first", {Kind::UnknownStream, 0, 1, 3, 5}, {{1, 2}, {1, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCamera link(CameraModel::ForFamily(8));
        const StreamSettings settings = link.Configure([](StreamSettings& s) { s = Small(s); }); // 7 packets
        link.camera.GetStreamer().GetFaults().Add(c.fault);
        link.Select(BulkSetting);
        const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(3, 1));
        const auto trace = Trace(streamed);
        auto from = std::find(trace.begin(), trace.end(), std::make_pair(1, 2));
        // Ensures enough entries after (1, 2) that std::equal does not read past the end.
        ASSERT_GE(trace.end() - from, static_cast<ptrdiff_t>(c.trace.size()));
        EXPECT_TRUE(std::equal(c.trace.begin(), c.trace.end(), from));

        std::set<uint32_t> complete;
        for (const AssembledFrame& frame : streamed.Frames(0)) {
            complete.insert(frame.frameId);
            const TestPattern::FrameCheck check =
                TestPattern::CheckFrame(settings, 0, frame.frameId, frame.image, frame.chunk);
            EXPECT_TRUE(check.ok) << check.message;
        }
        EXPECT_EQ(complete.count(1), c.frameOneCompletes ? 1u : 0u);
        // Frames 0 and 2 complete in every case, so each fault harms frame 1 at most.
        EXPECT_EQ(complete.count(0) + complete.count(2), 2u);

        const auto& packets = streamed.assemblers[0].packets;
        const auto decoy = std::find_if(packets.begin(), packets.end(), [](const ArrivedPacket& p) {
            return !p.header.valid || p.header.stream != 0;
        });
        // Only the invalid-header and other-stream faults send a decoy; for the other kinds, no
        // invalid or non-zero-stream packet may appear.
        if (c.fault.kind == Kind::InvalidHeader || c.fault.kind == Kind::UnknownStream) {
            ASSERT_NE(decoy, packets.end());
            EXPECT_EQ(decoy->header.stream, c.fault.kind == Kind::UnknownStream ? 5 : 0);
            EXPECT_EQ(decoy->header.counter, 3);
            // The decoy carries counter 3 but different bytes from the real packet 3, so an
            // assembler that took it would fail CheckFrame.
            EXPECT_NE(decoy->payload, (decoy + 1)->payload); // a library that takes it is caught
        } else {
            EXPECT_EQ(decoy, packets.end());
        }
    }
}

TEST(SimFrameStreamer, SkippedFramesLeaveAGapInTheIds)
{
    StreamCamera link(CameraModel::ForFamily(8));
    const StreamSettings settings = link.Configure([](StreamSettings& s) { s = Small(s, 64, 16); });
    // The test expects frames 2, 3 and 4 to be skipped, so the ids go 0, 1, 5, 6 and three frames
    // count as dropped.
    link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::SkipFrames, 0, 2, 0, 3});
    link.Select(BulkSetting);
    const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(4, 1));
    const std::vector<AssembledFrame> frames = streamed.Frames(0);
    ASSERT_GE(frames.size(), 4u);
    const uint8_t ids[] = {0, 1, 5, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].frameId, ids[i]);
        EXPECT_TRUE(TestPattern::CheckFrame(settings, 0, ids[i], frames[i].image));
    }
    EXPECT_EQ(link.camera.GetStreamer().GetFramesDropped(), 3u);
}

// Two runs with the same loss rate and seed must lose the same packets among frames 0 to 29.
TEST(SimFrameStreamer, RandomLossIsSeededAndOnlyItsFramesAreIncomplete)
{
    std::vector<StreamPacketPosition> losses[2];
    for (auto& lost : losses) {
        StreamCamera link(CameraModel::ForFamily(8));
        const StreamSettings settings = link.Configure([](StreamSettings& s) { s = Small(s); });
        link.camera.GetStreamer().GetFaults().SetRandomLoss(0.04, 77);
        link.Select(BulkSetting);
        // Streaming stops once a packet of frame 31 arrives, so frames below 30 have been sent
        // completely.
        const Streamed streamed = StreamUntil(link, settings, [](const Streamed& s) {
            const auto& packets = s.assemblers[0].packets;
            return !packets.empty() && packets.back().header.frameId >= 31;
        });
        lost = link.camera.GetStreamer().GetFaults().GetRandomLosses();
        std::set<uint32_t> damaged, complete;
        for (const StreamPacketPosition& p : lost)
            damaged.insert(p.frame);
        for (const AssembledFrame& frame : streamed.Frames(0)) {
            complete.insert(frame.frameId);
            EXPECT_TRUE(TestPattern::CheckFrame(settings, 0, frame.frameId, frame.image));
        }
        ASSERT_FALSE(damaged.empty());
        for (uint32_t n = 0; n < 30; ++n)
            EXPECT_NE(damaged.count(n), complete.count(n)) << "frame " << n;
        for (const SentFrame& sent : link.camera.GetStreamer().GetSentFrames()) {
            if (sent.frame < 30) {
                // The streamer marks exactly the frames that lost packets as faulted.
                EXPECT_EQ(sent.faulted, damaged.count(sent.frame) == 1) << "frame " << sent.frame;
            }
        }
    }
    const auto before30 = [](const StreamPacketPosition& p) { return p.frame < 30; };
    std::vector<StreamPacketPosition> first, second;
    std::copy_if(losses[0].begin(), losses[0].end(), std::back_inserter(first), before30);
    std::copy_if(losses[1].begin(), losses[1].end(), std::back_inserter(second), before30);
    EXPECT_EQ(first, second);
}

// A two-head camera's second head streams on stream 1 only while its mode
// enables it, with head 0's frame ids, and lags or drops frames as its
// timing says; both heads' pixels are of the frame their id names.
TEST(SimFrameStreamer, TheSecondHeadFollowsItsModeAndItsTiming)
{
    struct SecondHeadCase {
        const char* name;
        SecondHeadTiming timing;
        bool enabled;
    };
    const SecondHeadCase cases[] = {
        {"in step", {}, true},
        {"three frames behind", {.lagFrames = 3}, true},
        {"dropping every 4th", {.dropEvery = 4}, true},
        {"off", {.off = true}, true},
        {"not enabled by the mode", {}, false},
    };
    for (const SecondHeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoModeModel mode;
        mode.sensorWidth = 32;
        mode.sensorHeight = 8;
        mode.minSizeWord = ModeBlock::Pair(8, 2);
        mode.features &= ~ModeBlock::HasFrameRate;
        // Frames of 32 by 8 pixels keep the frames small.
        CameraModel model = TwoHeadCameraModel(1, mode, c.timing);
        // Clearing DualVideoOutputEnable turns the second head off through the mode alone.
        if (!c.enabled)
            model.video->modes[0].flags &= ~ModeBlock::DualVideoOutputEnable;
        StreamCamera link(model);
        link.Select(BulkSetting);
        // Two heads for the assembler here; the camera's registers decide.
        const StreamSettings settings = link.Configure([](StreamSettings& s) {
            s = Small(s, 32, 8);
            s.heads = 2;
            s.framesPerSecond = 500; // the stop comes long before the 8-bit ids wrap around
        });
        // The stop waits only for head 0, so when the second head is off or disabled the test
        // still ends.
        const Streamed streamed = StreamUntil(link, settings, FramesOfEveryHead(40, 1));

        uint32_t newest0 = 0;
        for (const AssembledFrame& frame : streamed.Frames(0)) {
            newest0 = std::max<uint32_t>(newest0, frame.frameId);
            EXPECT_TRUE(TestPattern::CheckFrame(settings, 0, frame.frameId, frame.image));
        }
        std::vector<uint32_t> second;
        for (const AssembledFrame& frame : streamed.Frames(1)) {
            second.push_back(frame.frameId);
            EXPECT_TRUE(TestPattern::CheckFrame(settings, 1, frame.frameId, frame.image));
        }
        if (!c.enabled || c.timing.off) {
            EXPECT_TRUE(second.empty());
            continue;
        }
        ASSERT_FALSE(second.empty());
        // Frames 0, 1, ... in order, each beside head 0's frame lagFrames later.
        std::vector<uint32_t> expected;
        // Builds 0, 1, 2 and so on, leaving out every dropEvery-th number; with dropEvery 4 that
        // skips 3, 7, 11.
        for (uint32_t n = 0; expected.size() < second.size(); ++n)
            if (c.timing.dropEvery == 0 || n % c.timing.dropEvery != c.timing.dropEvery - 1)
                expected.push_back(n);
        EXPECT_EQ(second, expected);
        // The last frame of the second head plus its lag is no newer than head 0's newest frame.
        EXPECT_LE(second.back() + c.timing.lagFrames, newest0);
    }
}

} // namespace
