// Packet writes into a page-locked frame buffer against plain memcpy of the
// same 1020-byte payloads, as frame assembly places them: each packet's
// counter is widened to a slot and the payload copied there.

#include "imaging/Buffer.h"
#include "imaging/LockedMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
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

// Transfer memory holding every packet of one frame, header word then payload.
std::vector<uint8_t> PacketsFor(size_t frameBytes)
{
    const size_t packets = (frameBytes + kPayloadSize - 1) / kPayloadSize;
    std::vector<uint8_t> transfer(packets * kPacketSize);
    for (size_t i = 0; i < transfer.size(); ++i)
        transfer[i] = static_cast<uint8_t>(i * 31 + 7);
    return transfer;
}

ImageDescriptor DescriptorFor(const benchmark::State& state)
{
    ImageDescriptor descriptor;
    descriptor.Init(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)),
                    ColorCoding::Mono8, ImageFormat::Raw);
    return descriptor;
}

void PacketWrites(benchmark::State& state)
{
    LockedMemory::Scope lockedMemory;
    const ImageDescriptor descriptor = DescriptorFor(state);
    Buffer frame(descriptor, Array<uint8_t>{}, 0, Array<uint8_t>{});
    const std::vector<uint8_t> transfer = PacketsFor(descriptor.BodySize);
    const size_t packets = transfer.size() / kPacketSize;
    uint8_t frameId = 0;
    for (auto _ : state) {
        frame.Begin(frameId++, 1);
        for (size_t i = 0; i < packets; ++i) {
            const auto slot = static_cast<int32_t>(frame.ExtendPacketCounter(0, static_cast<uint16_t>(i)));
            frame.WriteAt(transfer.data() + i * kPacketSize + kHeaderSize, kPayloadSize, slot);
            if (frame.IsFull())
                break;
        }
        benchmark::DoNotOptimize(frame.GetPayload());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * descriptor.BodySize));
}

void MemcpyPeer(benchmark::State& state)
{
    const ImageDescriptor descriptor = DescriptorFor(state);
    std::vector<uint8_t> frame(descriptor.BodySize);
    const std::vector<uint8_t> transfer = PacketsFor(descriptor.BodySize);
    const size_t packets = transfer.size() / kPacketSize;
    for (auto _ : state) {
        size_t offset = 0;
        for (size_t i = 0; i < packets; ++i) {
            const size_t count = std::min(kPayloadSize, frame.size() - offset);
            std::memcpy(frame.data() + offset, transfer.data() + i * kPacketSize + kHeaderSize, count);
            offset += count;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * descriptor.BodySize));
}

// Frames of 0.3, 5 and 25 megapixels: from one that stays in cache to one
// that streams through main memory.
void Shapes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({640, 480})->Args({2448, 2048})->Args({5120, 5120});
}

BENCHMARK(PacketWrites)->Apply(Shapes);
BENCHMARK(MemcpyPeer)->Apply(Shapes);

// Prints, after the usual table, our speed as a share of memcpy's for each shape.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                Mean& mean = times_[run.run_name.function_name + "/" + run.run_name.args];
                mean.sum += run.GetAdjustedRealTime();
                ++mean.count;
            }
    }

    void PrintRatios() const
    {
        for (const auto& [name, mean] : times_) {
            const std::string prefix = "PacketWrites/";
            if (name.rfind(prefix, 0) != 0)
                continue;
            const std::string shape = name.substr(prefix.size());
            const auto peer = times_.find("MemcpyPeer/" + shape);
            if (peer == times_.end() || mean.sum <= 0)
                continue;
            std::printf("packet writes / memcpy %s: %.2f of memcpy's speed\n", shape.c_str(),
                        peer->second.Value() / mean.Value());
        }
    }

private:
    // Repetitions of one benchmark are averaged.
    struct Mean {
        double sum = 0;
        int count = 0;
        double Value() const { return sum / count; }
    };
    std::map<std::string, Mean> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
