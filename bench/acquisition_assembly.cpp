// Frame assembly fed from memory: the packets of whole 2 MiB frames
// (numbered headers, decoded on the way as the transport does) placed into
// pooled frames and delivered to the raw queue and events.
//
// - Assembly/ours reports packets per second and that rate as a multiple of
//   what USB3 can carry (390 k packets/s): the collector's headroom on one core.
// - PacketCopy/ours against PacketCopy/peer: the packet write alone (headers
//   decoded beforehand, as the transport does before it calls the assembly;
//   the frame event off, so no dispatcher thread is woken per frame)
//   beside a bare memcpy (the C library's) of the same payload bytes into frames of the same
//   size, packet by packet, turning over as many frames as the pool does; the
//   ratio table shows what placing a packet costs over copying it.

#include "PeerRatio.h"
#include "acquisition/FrameAssembler.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/VideoSourceEvents.h"
#include "device/PacketHeader.h"
#include "imaging/Buffer.h"
#include "imaging/BufferFifo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr uint32_t kNumberedFamily = 8;
constexpr uint64_t kFrameBytes = 2048 * 1024;
constexpr size_t kPacketsPerFrame = (kFrameBytes + kPacketPayloadBytes - 1) / kPacketPayloadBytes;
constexpr double kUsb3PacketsPerSecond = 390000.0;

struct Source final : IVideoSource {};

// One frame's packets as a transfer buffer holds them, and a head to assemble them.
struct Stream {
    Stream()
    {
        ImageDescriptor descriptor;
        descriptor.Init(2048, 1024, ColorCoding::Mono8, ImageFormat::Raw);
        queue.Reallocate(descriptor, 4, 2, 0, Array<uint8_t>(), nullptr);
        assembler.Prepare(1, {});
        assembler.EnablePacketInput();
        packets.resize(kPacketsPerFrame * kStreamPacketBytes);
        for (size_t i = 0; i < packets.size(); ++i)
            packets[i] = static_cast<uint8_t>(i * 131 + 7);
    }

    // Writes frame `frameId`'s header words, as the camera does into each transfer.
    void Arm(uint8_t frameId)
    {
        for (size_t p = 0; p < kPacketsPerFrame; ++p) {
            const uint32_t word = 0x80000000u | uint32_t{frameId} << 16 | static_cast<uint16_t>(p);
            std::memcpy(&packets[p * kStreamPacketBytes], &word, sizeof word);
        }
    }

    // Both frame ids' headers, decoded, for the packet write alone.
    void Predecode()
    {
        for (uint8_t id = 0; id < 2; ++id) {
            Arm(id);
            headers[id].clear();
            for (size_t p = 0; p < kPacketsPerFrame; ++p)
                headers[id].push_back(PacketHeader::Decode(&packets[p * kStreamPacketBytes], kNumberedFamily));
        }
    }

    void PlaceFrame(uint8_t id)
    {
        for (size_t p = 0; p < kPacketsPerFrame; ++p)
            assembler.OnPacket(headers[id][p], 0,
                               PacketPayload(&packets[p * kStreamPacketBytes + kPacketHeaderBytes], kPacketPayloadBytes));
    }

    void AssembleFrame()
    {
        for (size_t p = 0; p < kPacketsPerFrame; ++p) {
            uint8_t* packet = &packets[p * kStreamPacketBytes];
            const PacketHeader header = PacketHeader::Decode(packet, kNumberedFamily);
            assembler.OnPacket(header, 0, PacketPayload(packet + kPacketHeaderBytes, kPacketPayloadBytes));
        }
    }

    Source source;
    FrameQueue queue{FrameQueue::RawQueueName(0)};
    BufferFifo fifo;
    VideoSourceEvents events{&source};
    FrameAssembler assembler{FrameAssembler::Outlets{&source, queue, fifo, events, nullptr}};
    std::vector<uint8_t> packets;
    std::vector<PacketHeader> headers[2];
};

void ReportPackets(benchmark::State& state, const Stream& stream)
{
    if (stream.assembler.GetNumOfAcquiredFrames() != state.iterations())
        state.SkipWithError("a frame did not complete");
    const double packets = static_cast<double>(state.iterations() * kPacketsPerFrame);
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.SetBytesProcessed(static_cast<int64_t>(packets * kPacketPayloadBytes));
    state.counters["packets/s"] = benchmark::Counter(packets, benchmark::Counter::kIsRate);
    state.counters["x_usb3"] = benchmark::Counter(packets / kUsb3PacketsPerSecond, benchmark::Counter::kIsRate);
}

void Assembly(benchmark::State& state)
{
    Stream stream;
    uint8_t frameId = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stream.Arm(frameId++);
        state.ResumeTiming();
        stream.AssembleFrame();
    }
    ReportPackets(state, stream);
}
BENCHMARK(Assembly)->Name("Assembly/ours")->UseRealTime();

void PacketCopyOurs(benchmark::State& state)
{
    Stream stream;
    stream.Predecode();
    // No dispatcher to wake per frame: what is left is the packet write.
    stream.events.rawFrameAcquired.Disable();
    uint8_t id = 0;
    for (auto _ : state) {
        stream.PlaceFrame(id);
        id ^= 1;
    }
    ReportPackets(state, stream);
}
BENCHMARK(PacketCopyOurs)->Name("PacketCopy/ours")->UseRealTime();

void PacketCopyPeer(benchmark::State& state)
{
    Stream stream; // the same source bytes
    std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(kFrameBytes));
    size_t turn = 0;
    for (auto _ : state) {
        std::vector<uint8_t>& frame = frames[turn++ % frames.size()];
        for (size_t p = 0; p < kPacketsPerFrame; ++p) {
            const size_t offset = p * kPacketPayloadBytes;
            const size_t n = std::min<size_t>(kPacketPayloadBytes, kFrameBytes - offset);
            VynBench::LibraryMemcpy(frame.data() + offset, &stream.packets[p * kStreamPacketBytes + kPacketHeaderBytes], n);
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacketsPerFrame * kPacketPayloadBytes));
}
BENCHMARK(PacketCopyPeer)->Name("PacketCopy/peer")->UseRealTime();

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
