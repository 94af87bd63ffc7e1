// Frames that the simulated camera streams, pulled through the USB layer by
// a small collector (one thread per port, packets handed on under one
// dispatch mutex, as the streaming transport does) and put together by the
// frame assembly; every byte is checked against the camera's test pattern.

#include "AssemblyRig.h"

#include "sim/StreamLink.h"
#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace CVynUSB3;
using namespace CVynUSB3::Testing;
using namespace std::chrono_literals;

namespace {

// Passed to link.Select before acquisition starts, in every route.
constexpr uint8_t kBulkSetting = 5;

// Feeds every packet of every completed transfer to the assembler, as the
// transport's collector does.
class PacketCollector {
public:
    // The pump calls Dispatch from its own threads through this. pump_ is declared last, so mutex_
    // and the references Dispatch uses are built before it and destroyed after it.
    PacketCollector(VynTest::StreamCamera& link, uint32_t family, FrameAssembler& assembler)
        : family_(family), assembler_(assembler),
          pump_(link, 65536, 4, [this](VynTest::Received&& received) { Dispatch(received); })
    {
    }
    // Called once acquisition is switched off, before the collector leaves scope and the completed
    // frames are read.
    void Stop() { pump_.Stop(); }

private:
    void Dispatch(VynTest::Received& received)
    {
        // A failed transfer is dropped whole; none of its packets reach the assembler.
        if (!received.ok)
            return;
        // One mutex shared by every port's thread, so the assembler receives one packet at a time.
        std::lock_guard dispatch(mutex_);
        // Only whole packets inside both the received length and the buffer are walked. With a
        // length of two and a half packets, two packets are handed on and the half packet is
        // skipped.
        const size_t end = std::min(received.length, received.bytes.size());
        for (size_t at = 0; at + kStreamPacketBytes <= end; at += kStreamPacketBytes) {
            uint8_t* packet = received.bytes.data() + at;
            // Decode also clears the header word inside the transfer buffer as it reads it.
            const PacketHeader header = PacketHeader::Decode(packet, family_);
            // Invalid packets, such as empty ones, and packets of other streams are never handed
            // to the assembler.
            if (header.valid && header.streamIndex == 0)
                assembler_.OnPacket(header, static_cast<uint8_t>(received.port),
                                    PacketPayload(packet + kPacketHeaderBytes, kPacketPayloadBytes));
        }
    }

    const uint32_t family_;
    FrameAssembler& assembler_;
    std::mutex mutex_;
    VynTest::TransferPump pump_;
};

struct Route {
    const char* name;
    uint32_t family;
    size_t ports;
    uint32_t frames; // complete frames to wait for
    // Frame number and packet index of the single packet that the camera's fault drops.
    uint32_t lostFrame;
    uint32_t lostPacket;
    // Runs after width and height are set, so a route can still change the coding, rate and packet
    // layout.
    std::function<void(Sim::StreamSettings&)> adjust;
};

} // namespace

TEST(SimulatedStreamAssembly, EveryPixelArrivesAndOnlyTheFrameThatLostAPacketIsLost)
{
    // Family 8 gives numbered (version 1) headers and family 5 sequential ones. Each route loses
    // exactly one packet of one frame.
    const Route routes[] = {
        {"numbered headers, one port, Mono 8", 8, 1, 20, 3, 2,
         [](Sim::StreamSettings& s) { s.framesPerSecond = 400; }},
        {"numbered headers, two ports shuffled, RGB 24, chunk data", 8, 2, 100, 5, 4,
         [](Sim::StreamSettings& s) {
             s.colorCoding = Sim::StreamCoding::RGB24;
             s.framesPerSecond = 400;
             s.packetsPerPortTurn = 3;
             s.shuffleAcrossPorts = true;
             s.chunk.enabled = true;
             s.chunk.fieldMask = Sim::ChunkBit::LineNumber | Sim::ChunkBit::FrameNumber;
         }},
        {"sequential headers, one port, Mono 16 flipped, chunk data", 5, 1, 20, 2, 3,
         [](Sim::StreamSettings& s) {
             s.colorCoding = Sim::StreamCoding::Mono16;
             s.framesPerSecond = 400;
             s.flip = 3;
             s.chunk.enabled = true;
             s.chunk.fieldMask = Sim::ChunkBit::LineNumber | Sim::ChunkBit::FrameTimeStamp;
         }},
        {"sequential headers, two ports, whole frames in turn", 5, 2, 12, 4, 1,
         [](Sim::StreamSettings& s) { s.framesPerSecond = 50; }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        VynTest::StreamCamera link(Sim::CameraModel::ForFamily(route.family, L"S1", route.ports));
        const Sim::StreamSettings settings = link.Configure([&](Sim::StreamSettings& s) {
            s.width = 256;
            s.height = 24;
            route.adjust(s);
        });
        link.camera.GetStreamer().GetFaults().Add(
            {Sim::StreamFault::Kind::Lose, 0, route.lostFrame, route.lostPacket, 1});
        link.Select(kBulkSetting);

        const ChunkLayout layout{Sim::ChunkBytes(settings), Sim::ChunkFrameFieldBytes(settings),
                                 Sim::ChunkLines(settings), Sim::ChunkLineRecordBytes(settings),
                                 settings.chunk.rawStreamBytes};
        // The rig is sized from the simulator's own image and chunk byte counts, so every
        // completed frame must hold exactly one image plus its chunk data.
        AssemblyRig rig(Sim::ImageBytes(settings), layout.totalBytes, layout, settings.combinerSize);
        rig.fifo.SetCapacity(4096);
        // Frames from two ports interleave, so multi-frame assembly is needed only when there is
        // more than one port.
        rig.assembler.SetMultiFrameAssembly(route.ports > 1);
        rig.assembler.SetPacketMode(settings.packetMode);
        {
            PacketCollector collector(link, route.family, rig.assembler);
            link.SetAcquisition(true);
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (rig.assembler.GetNumOfAcquiredFrames() < route.frames && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            link.SetAcquisition(false);
            collector.Stop();
        }

        std::set<uint32_t> numbers;
        for (const BufferPtr& frame : rig.TakeCompleted()) {
            const Buffer& buffer = *frame.GetSharedPtr();
            const std::span<const uint8_t> image(buffer.GetPayload(), buffer.GetPayloadSize());
            const std::span<const uint8_t> chunk(buffer.GetChunkPart().GetPayload(),
                                                 buffer.GetChunkPart().GetPayloadSize());
            // The frame number is recovered from the pixels themselves. 0xFFFFFFFF marks a frame
            // the pattern does not match.
            const uint32_t number =
                Sim::TestPattern::IdentifyFrame(settings, 0, image, 0, 4096).value_or(0xFFFFFFFFu);
            ASSERT_NE(number, 0xFFFFFFFFu);
            if (settings.headerVersion == 1) {
                // Version 1 headers carry the frame number's low byte as frame id, so frame 300
                // must report id 44.
                EXPECT_EQ(buffer.GetFrameId(), number & 0xFF);
            }
            // Each frame number may be delivered at most once.
            EXPECT_TRUE(numbers.insert(number).second) << "frame " << number << " twice";
            const auto check = Sim::TestPattern::CheckFrame(settings, 0, number, image, chunk);
            EXPECT_TRUE(check.ok) << "frame " << number << ": " << check.message;
        }
        ASSERT_GE(numbers.size(), route.frames);
        const uint32_t last = *numbers.rbegin();
        // Every number from 0 to the highest seen must appear exactly once, except lostFrame. With
        // lostFrame 3 the set runs 0, 1, 2, 4, 5 and so on.
        for (uint32_t n = 0; n <= last; ++n)
            EXPECT_EQ(numbers.count(n), n == route.lostFrame ? 0u : 1u) << "frame " << n;
        // Losing one packet must cost exactly one frame, and no neighbouring frame.
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 1u);
    }
}
