// The simulated camera's frames: making one (the test picture with its
// hash bits, from the rows and tables a renderer keeps) beside copying the
// same number of bytes with memcpy, per colour coding, at 1920 x 1080.
// Streaming benchmarks need the camera to make frames at about the cost of
// a copy, so that the library's side is what they measure.

#include "PeerRatio.h"
#include "sim/StreamSettings.h"
#include "sim/TestPattern.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

Sim::StreamSettings SettingsOf(uint8_t coding)
{
    Sim::StreamSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.colorCoding = coding;
    return settings;
}

void Render(benchmark::State& state, uint8_t coding)
{
    const Sim::StreamSettings settings = SettingsOf(coding);
    Sim::TestPattern::FrameRenderer renderer(settings);
    uint32_t frame = 0;
    for (auto _ : state) {
        const std::span<const uint8_t> image = renderer.Image(0, frame++);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Sim::ImageBytes(settings)));
}

void Copy(benchmark::State& state, uint8_t coding)
{
    const size_t bytes = Sim::ImageBytes(SettingsOf(coding));
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#define VYN_RENDER_CASE(name, coding)                                                                                \
    BENCHMARK_CAPTURE(Render, coding, Sim::StreamCoding::coding)                                                      \
        ->Name("Render" name "/ours")                                                                                 \
        ->Unit(benchmark::kMicrosecond);                                                                              \
    BENCHMARK_CAPTURE(Copy, coding, Sim::StreamCoding::coding)->Name("Render" name "/peer")->Unit(benchmark::kMicrosecond)

VYN_RENDER_CASE("Mono8", Mono8);
VYN_RENDER_CASE("Mono12", Mono12);
VYN_RENDER_CASE("Mono16", Mono16);
VYN_RENDER_CASE("Raw8", Raw8);
VYN_RENDER_CASE("YUV422", YUV422);
VYN_RENDER_CASE("RGB24", RGB24);
VYN_RENDER_CASE("BGRA32", BGRA32);
VYN_RENDER_CASE("RGB48", RGB48);
VYN_RENDER_CASE("Float32", Float32);
VYN_RENDER_CASE("RGB24Planar", RGB24Planar);

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
