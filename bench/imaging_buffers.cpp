// Packet writes into a page-locked frame buffer against plain memcpy of the
// same 1020-byte payloads (the C library's, not one the compiler inlines), as frame assembly places them: each packet's
// counter is widened to a slot and the payload copied there.
//
// Like with like: both sides write whole frames into memory that an untimed
// first frame has already written, so neither pays for first-touch page
// faults; for each shape (up to 26 megapixels) ours runs right before the
// peer, and the ratio ours/peer (time; above 1 is slower) is printed at the
// end of the run.

#include "PeerRatio.h"
#include "imaging/Buffer.h"
#include "imaging/LockedMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr size_t kPacketSize = 1024;
constexpr size_t kHeaderSize = 4;
constexpr size_t kPayloadSize = kPacketSize - kHeaderSize;

struct FrameShape {
    uint64_t width;
    uint64_t height;
};

// From a frame that stays in cache to one that streams through main memory:
// 0.3, 5 and 26 megapixels.
constexpr FrameShape kShapes[] = {{640, 480}, {2448, 2048}, {5120, 5120}};

// Transfer memory holding every packet of one frame, header word then payload.
std::vector<uint8_t> PacketsFor(size_t frameBytes)
{
    const size_t packets = (frameBytes + kPayloadSize - 1) / kPayloadSize;
    std::vector<uint8_t> transfer(packets * kPacketSize);
    for (size_t i = 0; i < transfer.size(); ++i)
        transfer[i] = static_cast<uint8_t>(i * 31 + 7);
    return transfer;
}

ImageDescriptor DescriptorFor(FrameShape shape)
{
    ImageDescriptor descriptor;
    descriptor.Init(shape.width, shape.height, ColorCoding::Mono8, ImageFormat::Raw);
    return descriptor;
}

void WriteFrame(Buffer& frame, uint8_t frameId, const std::vector<uint8_t>& transfer)
{
    const size_t packets = transfer.size() / kPacketSize;
    frame.Begin(frameId, 1);
    for (size_t i = 0; i < packets; ++i) {
        const auto slot = static_cast<int32_t>(frame.ExtendPacketCounter(0, static_cast<uint16_t>(i)));
        frame.WriteAt(transfer.data() + i * kPacketSize + kHeaderSize, kPayloadSize, slot);
        if (frame.IsFull())
            break;
    }
}

void MemcpyFrame(std::vector<uint8_t>& frame, const std::vector<uint8_t>& transfer)
{
    const size_t packets = transfer.size() / kPacketSize;
    size_t offset = 0;
    for (size_t i = 0; i < packets; ++i) {
        const size_t count = std::min(kPayloadSize, frame.size() - offset);
        VynBench::LibraryMemcpy(frame.data() + offset, transfer.data() + i * kPacketSize + kHeaderSize, count);
        offset += count;
    }
}

void PacketWrites(benchmark::State& state, FrameShape shape)
{
    LockedMemory::Scope lockedMemory;
    const ImageDescriptor descriptor = DescriptorFor(shape);
    Buffer frame(descriptor, Array<uint8_t>{}, 0, Array<uint8_t>{});
    const std::vector<uint8_t> transfer = PacketsFor(descriptor.BodySize);
    uint8_t frameId = 0;
    WriteFrame(frame, frameId++, transfer);
    for (auto _ : state) {
        WriteFrame(frame, frameId++, transfer);
        benchmark::DoNotOptimize(frame.GetPayload());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * descriptor.BodySize));
}

void MemcpyPeer(benchmark::State& state, FrameShape shape)
{
    const ImageDescriptor descriptor = DescriptorFor(shape);
    std::vector<uint8_t> frame(descriptor.BodySize);
    const std::vector<uint8_t> transfer = PacketsFor(descriptor.BodySize);
    MemcpyFrame(frame, transfer);
    for (auto _ : state) {
        MemcpyFrame(frame, transfer);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * descriptor.BodySize));
}

void RegisterAll()
{
    for (FrameShape shape : kShapes) {
        const std::string name =
            "PacketWrites " + std::to_string(shape.width) + "x" + std::to_string(shape.height) + " Mono8";
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [shape](benchmark::State& state) { PacketWrites(state, shape); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(),
                                     [shape](benchmark::State& state) { MemcpyPeer(state, shape); })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    VynBench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
