// The conversion worker pool converting one frame with 1 to 8 workers,
// beside cv::parallel_for_ running the same line slices on as many of
// OpenCV's threads (set with cv::setNumThreads). Wall-clock time per frame;
// ratio ours/peer at the end (below 1: faster than the peer):
//   bench_imaging_workers --benchmark_repetitions=5

#include "PeerRatio.h"
#include "core/String.h"
#include "imaging/Buffer.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/ImageProcessing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>

#ifdef VYN_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#endif

using namespace CVynUSB3;

namespace {

constexpr uint64_t kWidth = 5472;
constexpr uint64_t kHeight = 3648;
// Worker counts from 1 up to this bound are each registered, both for ours and for the OpenCV
// peer.
constexpr uint64_t kMostWorkers = 8;

// A YUV 4:2:2 frame of noise and the BGR 24-bit frame it converts into.
struct Frames {
    // The fixed seed 3 fills every Frames with the same noise; the BGR24 output buffer is sized by
    // the bitmap output descriptor with no rotation.
    Frames()
    {
        ImageDescriptor descriptor;
        descriptor.Init(kWidth, kHeight, ColorCoding::YUV422, ImageFormat::Raw);
        raw = std::make_unique<Buffer>(descriptor);
        std::mt19937 random(3);
        for (uint64_t i = 0; i < raw->GetPayloadSize(); ++i)
            raw->GetPayload()[i] = static_cast<uint8_t>(random());
        descriptor.AutoBitmapColorCoding = false;
        descriptor.BitmapColorCoding = ColorCoding::BGR24;
        processed = std::make_unique<Buffer>(
            Bitmap::GetOutputDescriptor(descriptor, RotateMode::None, ImageFormat::Bitmap));
    }
    std::unique_ptr<Buffer> raw;
    std::unique_ptr<Buffer> processed;
};

void SetRate(benchmark::State& state)
{
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state, uint64_t workers)
{
    // The frames are built and the pool is started before the loop and stopped after it, so thread
    // start-up and shutdown are not timed.
    Frames frames;
    ImageProcessing pool(L"VynImgProc_0", workers);
    pool.Start();
    for (auto _ : state)
        pool.Process(*frames.raw, *frames.processed);
    pool.Stop();
    SetRate(state);
}

#ifdef VYN_HAVE_OPENCV
void Peer(benchmark::State& state, uint64_t workers)
{
    Frames frames;
    const Buffer& raw = *frames.raw;
    Buffer& processed = *frames.processed;
    const std::span<uint8_t> body(processed.GetPayload(), processed.GetPayloadSize());
    // The thread count is reset to 0 afterwards so that later benchmarks do not inherit this
    // peer's threads.
    cv::setNumThreads(static_cast<int>(workers));
    for (auto _ : state) {
        // The range has one part per worker and an nstripes of workers, so each OpenCV task
        // converts the same line slice PartLines gives for that index, the same slicing ours uses.
        cv::parallel_for_(
            cv::Range(0, static_cast<int>(workers)),
            [&](const cv::Range& parts) {
                for (int i = parts.start; i < parts.end; ++i) {
                    const auto lines = ImageProcessing::PartLines(kHeight, workers, static_cast<uint64_t>(i));
                    raw.ConvertLines(body, processed.GetDescriptor(), lines.First, lines.Count);
                }
            },
            static_cast<double>(workers));
    }
    cv::setNumThreads(0);
    SetRate(state);
}
#endif

void RegisterAll()
{
    for (uint64_t workers = 1; workers <= kMostWorkers; ++workers) {
        const std::string name = "workers " + std::to_string(workers) + " YUV422->BGR24 5472x3648";
        // Real time is measured because the conversion runs on other threads, and the main
        // thread's CPU time would undercount it.
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [workers](benchmark::State& state) { Ours(state, workers); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#ifdef VYN_HAVE_OPENCV
        benchmark::RegisterBenchmark((name + "/peer").c_str(),
                                     [workers](benchmark::State& state) { Peer(state, workers); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    }
#ifndef VYN_HAVE_OPENCV
    VynBench::NoteMissingPeer("OpenCV (core)", "cv::parallel_for_");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run before anything is registered.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    VynBench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
