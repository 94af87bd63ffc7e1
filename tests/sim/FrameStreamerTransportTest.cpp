/*
 * Tests how a simulated camera's stream reaches host transfers on endpoint 0x83: where each
 * transfer ends, what bytes it holds, and how faults, stalls, hangs, unplugs, pacing and a host
 * that does not read change that. HandTransfers begins transfers by hand on buffers filled with a
 * sentinel, so Untouched can show which bytes the camera never wrote. ThreePacketFrames and
 * StartSevenPacketFrames shape the settings. ReadFrames drains the stream through a TransferPump
 * into an Assembler. Most tests configure the link, add a fault, select an alternate setting and
 * begin transfers before starting acquisition, then wait for and finish the transfers in the order
 * they were begun.
 */
#include "StreamLink.h"

#include "sim/PacketWriter.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

// Alternate setting for bulk streaming; the tests select setting 1 for isochronous streaming.
constexpr uint8_t BulkSetting = 5;
// Fills every buffer before its transfer begins, so bytes the camera never wrote can still be
// recognized afterwards.
constexpr uint8_t Sentinel = 0xCD;
// Default transfer length, room for sixteen 1024-byte packets.
constexpr size_t Length = 16384;

// Transfers on endpoint 0x83 of one port, begun and finished by hand as a
// library does, each buffer filled with a sentinel first.
class HandTransfers {
public:
    // Begins all transfers at construction, so in the tests they are already pending when
    // acquisition starts.
    HandTransfers(UsbEndpoint& endpoint, size_t count, size_t length = Length) : endpoint_(endpoint), length_(length)
    {
        for (size_t i = 0; i < count; ++i)
            Begin();
    }
    ~HandTransfers()
    {
        // Aborting first makes pending transfers end; each one still begun is then finished before
        // the deque frees the buffers it was given.
        endpoint_.Abort();
        for (Slot& slot : slots_)
            if (slot.transfer.IsBegun()) {
                size_t ignored = 0;
                endpoint_.FinishDataXfer(slot.transfer, ignored);
            }
    }

    void Begin()
    {
        // push_back on a deque keeps references to earlier elements valid, so buffers already
        // handed to pending transfers stay in place when a later transfer begins.
        slots_.push_back(Slot{});
        Slot& slot = slots_.back();
        slot.buffer.assign(length_, Sentinel);
        slot.transfer = endpoint_.BeginDataXfer(slot.buffer.data(), length_);
    }
    // The index counts Begin calls from 0; returns whether that transfer ended within ms
    // milliseconds.
    bool Wait(size_t index, uint32_t ms) { return endpoint_.WaitForXfer(slots_[index].transfer, ms); }

    struct Result {
        bool ok = false;
        uint32_t error = 0;
        size_t length = 0;
        // Points into the slot's buffer and is valid only while this HandTransfers lives.
        const std::vector<uint8_t>* bytes = nullptr;
    };
    Result Finish(size_t index)
    {
        Result result;
        result.ok = endpoint_.FinishDataXfer(slots_[index].transfer, result.length);
        // Read right after the finish so that it belongs to this transfer; the tests check it only
        // when ok is false.
        result.error = endpoint_.GetLastError();
        result.bytes = &slots_[index].buffer;
        return result;
    }

private:
    struct Slot {
        std::vector<uint8_t> buffer;
        UsbTransfer transfer;
    };
    UsbEndpoint& endpoint_;
    size_t length_;
    std::deque<Slot> slots_;
};

// True if every byte from `from` to the end still holds the sentinel; `from` must not exceed the
// buffer's size.
bool Untouched(const std::vector<uint8_t>& bytes, size_t from)
{
    return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), [](uint8_t b) { return b == Sentinel; });
}

// A version-1 camera streaming frames of three packets at 50 frames a second.
StreamSettings ThreePacketFrames(StreamSettings s)
{
    s.width = 64;
    s.height = 32;
    s.framesPerSecond = 50;
    return s;
}

// Starts bulk streaming of frames of seven packets, with the settings
// adjusted; returns them.
StreamSettings StartSevenPacketFrames(StreamCamera& link, const std::function<void(StreamSettings&)>& adjust)
{
    // adjust runs after the width and height are set, so it can override them; Configure returns
    // the resulting settings.
    const StreamSettings settings = link.Configure([&](StreamSettings& s) {
        s.width = 160;
        s.height = 40;
        adjust(s);
    });
    link.Select(BulkSetting);
    link.SetAcquisition(true);
    return settings;
}

// Reads the stream with a transfer pump into an assembler until `frames`
// frames are complete or `polls` polls of 5 ms passed, then stops the
// acquisition; the frames complete, in order.
std::vector<AssembledFrame> ReadFrames(StreamCamera& link, const StreamSettings& settings, size_t frames, int polls)
{
    // The pump's callback and the polling loop below both use the assembler, so both take this
    // lock.
    std::mutex mutex;
    Assembler assembler(settings);
    {
        // Four transfers of Length bytes each feed every received transfer to the assembler.
        TransferPump pump(link, Length, 4, [&](Received&& r) {
            std::lock_guard lock(mutex);
            assembler.AddTransfer(r);
        });
        for (int i = 0; i < polls; ++i) {
            {
                std::lock_guard lock(mutex);
                if (assembler.complete.size() >= frames)
                    break;
            }
            std::this_thread::sleep_for(5ms);
        }
        // Acquisition stops while the pump still runs; the pump is destroyed at the end of this
        // scope, before the finished frames are moved out.
        link.SetAcquisition(false);
    }
    return std::move(assembler.complete);
}

TEST(SimStreamTransport, TransfersEndWithTheFrameAndWithTransferFaults)
{
    using Kind = StreamFault::Kind;
    struct Expected {
        bool ok;
        size_t length;
        int firstCounter; // of frame 1; -1: not checked
    };
    struct Case {
        const char* name;
        uint8_t altSetting;
        Kind fault;
        uint32_t packet;
        std::vector<Expected> transfers; // frame 0's first
    };
    // A transfer ends with its frame's last packet, so frame 0 fills transfer 0 with 3072 bytes of
    // the 16384 asked for. With a zero-length fault, transfer 1 ends empty and transfer 2 holds
    // frame 1 from counter 0. With a failed transfer at packet 1, transfer 1 fails holding 1024
    // bytes of frame 1, and transfer 2 takes its remaining 2048, starting at counter 1.
    const Case cases[] = {
        {"bulk, zero-length packet", BulkSetting, Kind::ZeroLengthTransfer, 0, {{true, 3072, -1}, {true, 0, -1}, {true, 3072, 0}}},
        {"isochronous, empty transfer", 1, Kind::ZeroLengthTransfer, 0, {{true, 3072, -1}, {true, 0, -1}, {true, 3072, 0}}},
        {"bulk, failed transfer", BulkSetting, Kind::FailTransfer, 1, {{true, 3072, -1}, {false, 1024, -1}, {true, 2048, 1}}},
        {"isochronous, failed transfer", 1, Kind::FailTransfer, 1, {{true, 3072, -1}, {false, 1024, -1}, {true, 2048, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCamera link(CameraModel::ForFamily(8));
        link.Configure([](StreamSettings& s) { s = ThreePacketFrames(s); });
        // The fault is registered before the setting is selected and acquisition starts.
        link.camera.GetStreamer().GetFaults().Add({c.fault, 0, 1, c.packet});
        link.Select(c.altSetting);
        // Begun before acquisition, so none of the expected transfers misses the first frame.
        HandTransfers host(link.Endpoint(0), c.transfers.size());
        link.SetAcquisition(true);
        for (size_t i = 0; i < c.transfers.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "transfer " << i);
            ASSERT_TRUE(host.Wait(i, 5000));
            const HandTransfers::Result result = host.Finish(i);
            const Expected& expected = c.transfers[i];
            EXPECT_EQ(result.ok, expected.ok);
            if (!expected.ok) {
                EXPECT_EQ(result.error, UsbError::GeneralFailure);
            }
            EXPECT_EQ(result.length, expected.length);
            // Bytes past the reported length must still hold the sentinel: the camera wrote
            // nothing beyond it.
            EXPECT_TRUE(Untouched(*result.bytes, expected.length));
            // Each 1024-byte packet starts with a header, decoded as version 1; transfer 0 carries
            // frame 0 and later ones frame 1.
            for (size_t at = 0; at < expected.length; at += 1024) {
                const Header header = Header::Decode(WordAt(result.bytes->data() + at), 1);
                EXPECT_TRUE(header.valid);
                EXPECT_EQ(header.frameId, i == 0 ? 0 : 1);
                // Only the first packet's counter is checked, and only when the case gives one
                // (not -1).
                if (at == 0 && expected.firstCounter >= 0) {
                    EXPECT_EQ(header.counter, expected.firstCounter);
                }
            }
        }
        link.SetAcquisition(false);
    }
}

// A frame the camera writes straight into the host's transfers: a transfer
// too short for its second packet takes what fits of it and fails.
TEST(SimStreamTransport, ATransferTooShortForAPacketTakesWhatFitsOfIt)
{
    StreamCamera link(CameraModel::ForFamily(8));
    const StreamSettings settings = link.Configure([](StreamSettings& s) { s = ThreePacketFrames(s); });
    link.Select(BulkSetting);
    // 1536 bytes hold packet 0 whole and the first 512 bytes of packet 1.
    HandTransfers host(link.Endpoint(0), 1, 1536);
    link.SetAcquisition(true);
    ASSERT_TRUE(host.Wait(0, 5000));
    const HandTransfers::Result result = host.Finish(0);
    link.SetAcquisition(false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, UsbError::GeneralFailure);
    ASSERT_EQ(result.length, 1536u);

    // Writes frame 0's packets afresh to compare them with what the transfer received.
    PacketWriter writer(settings, 1);
    FramePackets made;
    writer.WriteFrame(0, 0, 0xFFFFFFFFu, made);
    ASSERT_GE(made.Count(), 2u);
    EXPECT_TRUE(std::equal(result.bytes->begin(), result.bytes->begin() + 1024, made.GetPacket(0)));
    // The transfer's last 512 bytes must match the start of packet 1.
    EXPECT_TRUE(std::equal(result.bytes->begin() + 1024, result.bytes->end(), made.GetPacket(1)));
}

TEST(SimStreamTransport, IsochronousPacketsKeepTheSlotsOfTheirIntervals)
{
    StreamCamera link(CameraModel::ForFamily(8));
    link.Configure([](StreamSettings& s) {
        s = ThreePacketFrames(s);
        s.height = 111; // seven packets
        s.isoPacketsPerInterval = 3;
    });
    link.Select(1); // 8 KiB intervals
    // 32 slots of 1024 bytes, making four 8-slot intervals.
    HandTransfers host(link.Endpoint(0), 1, 4 * 8192);
    link.SetAcquisition(true);
    ASSERT_TRUE(host.Wait(0, 5000));
    const HandTransfers::Result result = host.Finish(0);
    link.SetAcquisition(false);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.length, 7u * 1024);
    const std::vector<uint8_t>& bytes = *result.bytes;
    uint16_t counter = 0;
    for (size_t slot = 0; slot < 32; ++slot) {
        // Packets fill the first three slots of each interval: slots 0–2 and 8–10 take counters
        // 0–5, slot 16 takes counter 6, and every other slot stays sentinel, although the reported
        // length is 7 × 1024.
        const bool used = slot % 8 < 3 && counter < 7;
        const uint8_t* packet = bytes.data() + slot * 1024;
        if (!used) {
            EXPECT_TRUE(std::all_of(packet, packet + 1024, [](uint8_t b) { return b == Sentinel; })) << slot;
            continue;
        }
        const Header header = Header::Decode(WordAt(packet), 1);
        EXPECT_TRUE(header.valid) << slot;
        EXPECT_EQ(header.counter, counter++) << slot;
    }
    EXPECT_EQ(counter, 7);
}

TEST(SimStreamTransport, AStallFailsTransfersUntilTheHostClearsIt)
{
    StreamCamera link(CameraModel::ForFamily(8));
    link.Configure([](StreamSettings& s) { s = ThreePacketFrames(s); });
    link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Stall, 0, 1, 0});
    link.Select(BulkSetting);
    UsbEndpoint& endpoint = link.Endpoint(0);
    HandTransfers host(endpoint, 2);
    link.SetAcquisition(true);
    // Transfer 0 gets frame 0; the stall then fails transfer 1.
    ASSERT_TRUE(host.Wait(0, 5000));
    EXPECT_TRUE(host.Finish(0).ok);
    ASSERT_TRUE(host.Wait(1, 5000));
    EXPECT_FALSE(host.Finish(1).ok);
    host.Begin(); // still halted: fails at once
    ASSERT_TRUE(host.Wait(2, 5000));
    EXPECT_FALSE(host.Finish(2).ok);

    // Clears the halt; transfers begun before this keep failing.
    EXPECT_TRUE(endpoint.Reset());
    // Index 3, since the deque already holds slots 0 to 2.
    host.Begin();
    ASSERT_TRUE(host.Wait(3, 5000));
    const HandTransfers::Result after = host.Finish(3);
    ASSERT_TRUE(after.ok);
    ASSERT_EQ(after.length, 3072u);
    EXPECT_EQ(Header::Decode(WordAt(after.bytes->data()), 1).frameId, 1); // the camera kept what it had
}

TEST(SimStreamTransport, TransfersOfAHungCameraEndOnlyByAbort)
{
    StreamCamera link(CameraModel::ForFamily(8));
    link.Configure([](StreamSettings& s) { s = ThreePacketFrames(s); });
    link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Hang, 0, 1, 0});
    link.Select(BulkSetting);
    UsbEndpoint& endpoint = link.Endpoint(0);
    HandTransfers host(endpoint, 3);
    link.SetAcquisition(true);
    ASSERT_TRUE(host.Wait(0, 5000));
    EXPECT_TRUE(host.Finish(0).ok);
    // The hung camera ends no further transfer, so this wait times out.
    EXPECT_FALSE(host.Wait(1, 300));

    EXPECT_TRUE(endpoint.Abort());
    // Abort has already ended both transfers, so a zero wait is enough; neither buffer received a
    // byte.
    for (size_t i : {1, 2}) {
        EXPECT_TRUE(host.Wait(i, 0));
        const HandTransfers::Result aborted = host.Finish(i);
        EXPECT_FALSE(aborted.ok);
        EXPECT_EQ(aborted.error, UsbError::OperationAborted);
        EXPECT_TRUE(Untouched(*aborted.bytes, 0));
    }

    // After the hang is released, a new transfer receives frame 1 from its first packet.
    link.camera.GetStreamer().ReleaseHang();
    host.Begin();
    ASSERT_TRUE(host.Wait(3, 5000));
    const HandTransfers::Result resumed = host.Finish(3);
    ASSERT_TRUE(resumed.ok);
    const Header first = Header::Decode(WordAt(resumed.bytes->data()), 1);
    EXPECT_EQ(first.frameId, 1);
    EXPECT_EQ(first.counter, 0);
}

TEST(SimStreamTransport, UnplugMidStreamEndsEveryPendingTransfer)
{
    StreamCamera link(CameraModel::ForFamily(8, L"S1", 2));
    link.Configure([](StreamSettings& s) { s = ThreePacketFrames(s); });
    link.camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Unplug, 0, 1, 2});
    link.Select(BulkSetting);
    // Three transfers on each of the two ports, all begun before acquisition.
    std::vector<std::unique_ptr<HandTransfers>> hosts;
    for (size_t p = 0; p < 2; ++p)
        hosts.push_back(std::make_unique<HandTransfers>(link.Endpoint(p), 3));
    link.SetAcquisition(true);
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(testing::Message() << "port " << p);
        ASSERT_TRUE(hosts[p]->Wait(0, 5000));
        EXPECT_TRUE(hosts[p]->Finish(0).ok); // frame 0 was whole on both ports
        for (size_t i : {1, 2}) {
            ASSERT_TRUE(hosts[p]->Wait(i, 5000));
            const HandTransfers::Result gone = hosts[p]->Finish(i);
            EXPECT_FALSE(gone.ok);
            EXPECT_EQ(gone.error, UsbError::DeviceNotConnected);
        }
        // The unplug ends both ports' pending transfers with DeviceNotConnected and leaves the
        // camera unplugged.
        EXPECT_TRUE(link.ports[p]->IsGone());
    }
    EXPECT_FALSE(link.camera.IsPlugged());
}

TEST(SimStreamTransport, StreamsOnlyWhileAcquisitionRunsAndAtItsRate)
{
    StreamCamera link(CameraModel::ForFamily(8));
    link.Configure([](StreamSettings& s) {
        s = ThreePacketFrames(s);
        s.framesPerSecond = 20;
    });
    link.Select(BulkSetting);
    FrameStreamer& streamer = link.camera.GetStreamer();
    {
        HandTransfers host(link.Endpoint(0), 1);
        // Before acquisition starts, no transfer ends and no frame is sent.
        EXPECT_FALSE(host.Wait(0, 150));
        EXPECT_EQ(streamer.GetFramesSent(), 0u);
        link.SetAcquisition(true);
        EXPECT_TRUE(host.Wait(0, 5000));
    }
    std::mutex mutex;
    std::vector<uint8_t> ids;
    TransferPump pump(link, Length, 4, [&](Received&& r) {
        std::lock_guard lock(mutex);
        if (r.ok && r.length > 0)
            ids.push_back(Header::Decode(WordAt(r.bytes.data()), 1).frameId);
    });
    const uint64_t before = streamer.GetFramesSent();
    std::this_thread::sleep_for(250ms);
    EXPECT_LE(streamer.GetFramesSent() - before, 8u); // about 5 at 20 frames a second; thousands unpaced

    link.SetAcquisition(false);
    // Gives a frame in flight time to end, so the count sampled next stays fixed.
    std::this_thread::sleep_for(50ms);
    const uint64_t stopped = streamer.GetFramesSent();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(streamer.GetFramesSent(), stopped);
    pump.Stop();
    std::lock_guard lock(mutex);
    // Consecutive frame ids show that the pump received every frame in order.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[0] + i); // nothing lost on the way
}

TEST(SimStreamTransport, AHostThatDoesNotReadLosesWholeFramesOnly)
{
    StreamCamera link(CameraModel::ForFamily(8));
    const StreamSettings settings = StartSevenPacketFrames(link, [](StreamSettings& s) {
        s.framesPerSecond = 200;
        // Bounds the packets queued for a host that does not read; beyond that bound, frames are
        // dropped.
        s.backlogPackets = 20;
    });
    FrameStreamer& streamer = link.camera.GetStreamer();
    // Waits up to about 2.5 s for the first dropped frame.
    for (int i = 0; i < 500 && streamer.GetFramesDropped() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_GT(streamer.GetFramesDropped(), 0u);
    // 21 packets are frames 0 to 2 at seven packets each, so the queue keeps whole frames only.
    EXPECT_EQ(link.camera.GetPort(0).GetPipe(0x83).GetQueuedPackets(), 21u); // frames 0 to 2

    const std::vector<AssembledFrame> complete = ReadFrames(link, settings, 5, 500);
    ASSERT_GE(complete.size(), 5u);
    for (size_t i = 0; i < complete.size(); ++i) {
        const AssembledFrame& frame = complete[i];
        // Frames 0 to 2 come from the queue; frame 3 at least was dropped, so later ids skip past
        // it.
        if (i < 3) {
            EXPECT_EQ(frame.frameId, i);
        } else {
            EXPECT_GT(frame.frameId, 3);
        }
        EXPECT_TRUE(TestPattern::CheckFrame(settings, 0, frame.frameId, frame.image));
    }
}

// Unpaced, the camera streams as fast as the host reads and no faster: a
// port's queue fills to its bound, then the camera waits; nothing is dropped
// and every frame arrives once the host reads.
TEST(SimStreamTransport, AnUnpacedCameraWaitsForAHostThatDoesNotRead)
{
    StreamCamera link(CameraModel::ForFamily(8));
    SimPipe& pipe = link.camera.GetPort(0).GetPipe(0x83);
    const StreamSettings settings = StartSevenPacketFrames(link, [](StreamSettings& s) {
        s.framesPerSecond = 0;
        s.portQueuePackets = 20;
    });
    FrameStreamer& streamer = link.camera.GetStreamer();
    // 14 packets are two whole frames of seven.
    for (int i = 0; i < 500 && pipe.GetQueuedPackets() < 14; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms); // time to run past its bound, were there none
    EXPECT_GE(pipe.GetQueuedPackets(), 14u);
    // portQueuePackets bounds the queue at 20 packets, so at most three frames are sent and none
    // is dropped.
    EXPECT_LE(pipe.GetQueuedPackets(), 20u);
    EXPECT_LE(streamer.GetFramesSent(), 3u);
    EXPECT_EQ(streamer.GetFramesDropped(), 0u);

    // Reads 200 frames within up to 1000 polls of 5 ms.
    const std::vector<AssembledFrame> complete = ReadFrames(link, settings, 200, 1000);
    ASSERT_GE(complete.size(), 200u);
    EXPECT_EQ(streamer.GetFramesDropped(), 0u);
    for (size_t i = 0; i < complete.size(); ++i) {
        const AssembledFrame& frame = complete[i];
        // Frame ids wrap at 256, so frame 300 carries id 44, while the pattern is checked against
        // the full index i.
        ASSERT_EQ(frame.frameId, i % 256);
        EXPECT_TRUE(TestPattern::CheckFrame(settings, 0, static_cast<uint32_t>(i), frame.image));
    }
}

} // namespace
