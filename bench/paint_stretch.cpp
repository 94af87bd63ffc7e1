// The stretch that live display does once per frame (a converted frame's DIB
// onto the window's surface, nearest neighbour) beside OpenCV's
// nearest-neighbour resize of the same frame (at 1:1, its conversion of the
// frame to 4 bytes a pixel), both on one thread: the
// display thread paints on one core, so OpenCV's own threads are switched
// off. Ratio ours/peer at the end (below 1: faster than the peer):
//   bench_paint_stretch --benchmark_repetitions=5

#include "PeerRatio.h"
#include "platform/paint/Dib.h"
#include "platform/paint/Primitives.h"
#include "platform/paint/Surface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef VYN_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace CVynUSB3::Platform;

namespace {

struct StretchCase {
    const char* name;
    int32_t width, height;
    uint16_t bitCount;
    int32_t targetWidth, targetHeight;
};

constexpr StretchCase kCases[] = {
    {"stretch BGR24 1920x1080->1280x720", 1920, 1080, 24, 1280, 720},
    {"stretch Mono8 4096x3000->1024x750", 4096, 3000, 8, 1024, 750},
    // A window as large as the frame: nothing to scale.
    {"stretch BGR24 1280x720 1:1", 1280, 720, 24, 1280, 720},
    {"stretch Mono8 1280x1024 1:1", 1280, 1024, 8, 1280, 1024},
};

// The frame's rows as a converted frame holds them: padded to 4 bytes,
// bottom row first; noise, so no page is untouched.
std::vector<uint8_t> FrameBits(const StretchCase& c)
{
    const size_t stride = (static_cast<size_t>(c.width) * c.bitCount + 31) / 32 * 4;
    std::vector<uint8_t> bits(stride * static_cast<size_t>(c.height));
    std::mt19937 random(7);
    for (auto& b : bits)
        b = static_cast<uint8_t>(random());
    return bits;
}

void Ours(benchmark::State& state, StretchCase c)
{
    const std::vector<uint8_t> bits = FrameBits(c);
    std::vector<uint8_t> palette(4 * 256);
    for (size_t i = 0; i < 256; ++i)
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    Dib dib;
    dib.Width = c.width;
    dib.Height = c.height;
    dib.BitCount = c.bitCount;
    dib.Palette = palette.data();
    dib.PaletteEntries = 256;
    dib.Bits = bits.data();
    Surface target(c.targetWidth, c.targetHeight);
    for (auto _ : state) {
        StretchDib(target, target.Bounds(), dib, Rect{0, 0, c.width, c.height});
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * c.targetWidth * c.targetHeight / 1e6, benchmark::Counter::kIsRate);
}

#ifdef VYN_HAVE_OPENCV
void Peer(benchmark::State& state, StretchCase c)
{
    std::vector<uint8_t> bits = FrameBits(c);
    const size_t stride = (static_cast<size_t>(c.width) * c.bitCount + 31) / 32 * 4;
    const cv::Mat source(c.height, c.width, c.bitCount == 8 ? CV_8UC1 : CV_8UC3, bits.data(), stride);
    // Not scaled, the resize would be a plain copy of the source's 1 or 3
    // bytes a pixel; ours widens every pixel to 4 bytes, which OpenCV does
    // in cvtColor.
    const bool scaled = c.width != c.targetWidth || c.height != c.targetHeight;
    cv::Mat target(c.targetHeight, c.targetWidth, scaled ? source.type() : CV_8UC4);
    for (auto _ : state) {
        if (scaled)
            cv::resize(source, target, cv::Size(c.targetWidth, c.targetHeight), 0, 0, cv::INTER_NEAREST);
        else
            cv::cvtColor(source, target, c.bitCount == 8 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * c.targetWidth * c.targetHeight / 1e6, benchmark::Counter::kIsRate);
}
#endif

void RegisterAll()
{
    for (const StretchCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(),
                                     [c](benchmark::State& state) { Ours(state, c); })
            ->Unit(benchmark::kMicrosecond);
#ifdef VYN_HAVE_OPENCV
        benchmark::RegisterBenchmark((std::string(c.name) + "/peer").c_str(),
                                     [c](benchmark::State& state) { Peer(state, c); })
            ->Unit(benchmark::kMicrosecond);
#endif
    }
#ifndef VYN_HAVE_OPENCV
    VynBench::NoteMissingPeer("OpenCV (core, imgproc)", "the nearest-neighbour resize");
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef VYN_HAVE_OPENCV
    cv::setNumThreads(0); // one thread, as the display thread
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    // glibc skips the bus lock of its mutexes while a process has never had
    // a second thread; the SDK always has them, so measure that way.
    std::thread([] {}).join();
    VynBench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
