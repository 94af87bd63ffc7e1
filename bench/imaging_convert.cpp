// Throughput of every pixel-conversion kernel, single-threaded, at two sensor
// sizes, with the nearest peer routine (libyuv, OpenCV, memcpy) measured in
// the same run and the ratio ours/peer printed at the end (above 1: faster).
// Each peer runs right after a run of our kernel on the same work, so that
// both see the same load; the comparisons alone, with medians of five runs:
//   bench_imaging_convert --benchmark_filter=vs --benchmark_repetitions=5

#include "PeerRatio.h"
#include "core/String.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/PixelConversion.h"
#include "imaging/convert/KernelSelection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef VYN_HAVE_LIBYUV
#include <libyuv.h>
#endif
#ifdef VYN_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace CVynUSB3;

namespace {

struct Size {
    uint64_t width, height;
};
// Every registration in RegisterAll is repeated once per entry here, so each kernel and each peer
// is measured at both sensor sizes, for example 2448x2048 = 5,013,504 pixels.
constexpr Size kSizes[] = {{2448, 2048}, {5472, 3648}};

std::string SizeText(Size s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Cache-line aligned bytes, filled with noise so no page is left untouched.
std::unique_ptr<uint8_t, FreeDeleter> AlignedBytes(uint64_t n)
{
    // The size is rounded up to a multiple of 64 because aligned_alloc wants the size to be a
    // multiple of the alignment, and because the fill loop writes 4 bytes at a time up to the
    // rounded end; for example, n = 100 gives 128.
    const uint64_t rounded = (n + 63) / 64 * 64;
    std::unique_ptr<uint8_t, FreeDeleter> p(static_cast<uint8_t*>(std::aligned_alloc(64, rounded)));
    // The fixed seed gives every buffer of a given size the same bytes in every benchmark and
    // every run, so ours and the peer convert identical data.
    std::mt19937 random(1);
    for (uint64_t i = 0; i < rounded; i += 4) {
        const uint32_t v = random();
        std::memcpy(p.get() + i, &v, 4);
    }
    return p;
}

void SetRates(benchmark::State& state, uint64_t pixels, uint64_t bytes)
{
    const double iterations = static_cast<double>(state.iterations());
    // kIsRate makes the library divide these totals by the measured time, so the counters read as
    // millions of pixels and billions of bytes per second.
    state.counters["MPix/s"] = benchmark::Counter(iterations * pixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["GB/s"] = benchmark::Counter(iterations * bytes / 1e9, benchmark::Counter::kIsRate);
}

// Pairs of (our benchmark, peer benchmark) whose rates are compared.
std::vector<std::pair<std::string, std::string>>& Comparisons()
{
    // The list is filled by RegisterPeer while benchmarks are registered, and read only by
    // RatioReporter::PrintRatios after every run has finished.
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

std::string OurName(ColorCoding from, ColorCoding to, FlipMode flip, RotateMode rotate, Size size)
{
    // The name always starts with the five characters "ours ", which RegisterPeer strips with
    // substr(5) when it builds its "vs" name.
    return std::string("ours ") + String(from.GetName()).ToUtf8() + "->" + String(to.GetName()).ToUtf8() + " " +
           String(ToText(flip)).ToUtf8() + "/" + String(ToText(rotate)).ToUtf8() + " " + SizeText(size);
}

struct OurWork {
    ColorCoding from, to;
    FlipMode flip;
    RotateMode rotate;
};

void RunOurs(benchmark::State& state, OurWork work, Size size)
{
    ConstImageView source;
    source.Descriptor.Init(size.width, size.height, work.from, ImageFormat::Raw);
    auto sourceBytes = AlignedBytes(source.Descriptor.BodySize);
    source.Body = sourceBytes.get();
    source.Size = source.Descriptor.BodySize;
    // The destination layout starts as a copy of the source descriptor, so it has the same frame
    // size, and only the bitmap colour coding is replaced by the work's target.
    ImageDescriptor layout = source.Descriptor;
    layout.AutoBitmapColorCoding = false;
    layout.BitmapColorCoding = work.to;
    ImageView destination;
    // The output descriptor comes from the layout and the rotation, so the destination size and
    // BodySize follow the chosen rotate mode rather than the source's shape.
    destination.Descriptor = Bitmap::GetOutputDescriptor(layout, work.rotate, ImageFormat::Bitmap);
    auto destinationBytes = AlignedBytes(destination.Descriptor.BodySize);
    destination.Body = destinationBytes.get();
    destination.Size = destination.Descriptor.BodySize;
    // Both buffers are allocated and filled before the loop, so only ConvertImage over every line,
    // from 0 to height, is timed.
    for (auto _ : state) {
        ConvertImage(source, destination, 0, size.height, work.flip, work.rotate);
        // ClobberMemory keeps the compiler from treating the destination writes as dead and
        // dropping them.
        benchmark::ClobberMemory();
    }
    // The byte rate counts the source read plus the destination written for each frame.
    SetRates(state, size.width * size.height, source.Size + destination.Size);
}

void RegisterOurs(ColorCoding from, ColorCoding to, FlipMode flip, RotateMode rotate, Size size)
{
    const OurWork work{from, to, flip, rotate};
    benchmark::RegisterBenchmark(OurName(from, to, flip, rotate, size).c_str(),
                                 [=](benchmark::State& state) { RunOurs(state, work, size); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
}

// A peer: `run` does one frame from `in` to `out`. Our kernel on the same
// work runs just before it, under the name "vs <peer>: <ours>".
void RegisterPeer(const std::string& peerName, OurWork work, Size size, uint64_t inBytes, uint64_t outBytes,
                  std::function<void(const uint8_t*, uint8_t*)> run)
{
    // Stripping "ours " yields names like "vs memcpy Mono8 2448x2048: Mono8->Mono8 ...",
    // registered just before the peer so that the two run back to back.
    const std::string ours =
        "vs " + peerName + ": " + OurName(work.from, work.to, work.flip, work.rotate, size).substr(5);
    benchmark::RegisterBenchmark(ours.c_str(), [=](benchmark::State& state) { RunOurs(state, work, size); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
    const std::string peer = "vs " + peerName;
    benchmark::RegisterBenchmark(peer.c_str(), [=](benchmark::State& state) {
        // The peer's buffers are sized from the byte counts the caller passes, not from a
        // descriptor, and they are allocated outside the timed loop.
        auto in = AlignedBytes(inBytes);
        auto out = AlignedBytes(outBytes);
        for (auto _ : state) {
            run(in.get(), out.get());
            benchmark::ClobberMemory();
        }
        SetRates(state, size.width * size.height, inBytes + outBytes);
    })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    // The exact registered names are stored because the reporter keys its rates by benchmark name.
    Comparisons().emplace_back(ours, peer);
}

void RegisterAll()
{
    const ColorCoding::Id sources[] = {ColorCoding::Mono8, ColorCoding::Mono16, ColorCoding::RGB24,
                                       ColorCoding::YUV422};
    const ColorCoding::Id destinations[] = {ColorCoding::Mono8,  ColorCoding::RGB24,  ColorCoding::Mono16,
                                            ColorCoding::BGR24,  ColorCoding::BGRA32, ColorCoding::ARGB32,
                                            ColorCoding::RGB24Planar};
    // For each size this loop registers 4 sources × 7 destinations × 2 rotations = 56 kernels,
    // then 2 more rotations and 4 flips, 62 in all.
    for (Size size : kSizes) {
        for (ColorCoding::Id from : sources)
            for (ColorCoding::Id to : destinations)
                for (RotateMode rotate : {RotateMode::None, RotateMode::R90})
                    RegisterOurs(from, to, FlipMode::None, rotate, size);
        for (RotateMode rotate : {RotateMode::R180, RotateMode::R270})
            RegisterOurs(ColorCoding::Mono8, ColorCoding::Mono8, FlipMode::None, rotate, size);
        for (FlipMode flip : {FlipMode::Horizontal, FlipMode::Vertical}) {
            RegisterOurs(ColorCoding::Mono8, ColorCoding::Mono8, flip, RotateMode::None, size);
            RegisterOurs(ColorCoding::RGB24, ColorCoding::RGB24, flip, RotateMode::None, size);
        }

        const uint64_t pixels = size.width * size.height;
        // These are int because the libyuv and OpenCV calls take int sizes; they are unused when
        // neither library is built in.
        [[maybe_unused]] const int w = static_cast<int>(size.width);
        [[maybe_unused]] const int h = static_cast<int>(size.height);
        auto ours = [](ColorCoding::Id from, ColorCoding::Id to, FlipMode flip, RotateMode rotate) {
            return OurWork{from, to, flip, rotate};
        };
        // Appended rather than prefixed: g++ 12 at -O3 takes the prefixing
        // insert for an overlapping copy.
        std::string tail(1, ' ');
        tail += SizeText(size);

        // Each memcpy peer is paired with our same-coding conversion with no flip or rotation; for
        // example, Mono16 at 2448x2048 copies 10,027,008 bytes.
        for (auto [coding, bpp] : {std::pair{ColorCoding::Mono8, 1}, {ColorCoding::Mono16, 2}, {ColorCoding::RGB24, 3}})
            RegisterPeer("memcpy " + String(ColorCoding(coding).GetName()).ToUtf8() + tail,
                         ours(coding, coding, FlipMode::None, RotateMode::None), size, pixels * bpp, pixels * bpp,
                         [n = pixels * bpp](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, n); });

#ifdef VYN_HAVE_LIBYUV
        // libyuv's ARGB is B, G, R, A in memory, so the matching work of ours is Mono8 to BGRA32,
        // with a 4-byte-per-pixel output stride.
        RegisterPeer("libyuv J400ToARGB" + tail, ours(ColorCoding::Mono8, ColorCoding::BGRA32, FlipMode::None, RotateMode::None),
                     size, pixels, pixels * 4,
                     [=](const uint8_t* in, uint8_t* out) { libyuv::J400ToARGB(in, w, out, 4 * w, w, h); });
        RegisterPeer("libyuv Convert16To8Plane" + tail,
                     ours(ColorCoding::Mono16, ColorCoding::Mono8, FlipMode::None, RotateMode::None), size, pixels * 2,
                     pixels, [=](const uint8_t* in, uint8_t* out) {
                         // With scale 256, libyuv computes (v × 256) >> 16 for each 16-bit value,
                         // which keeps its high byte.
                         libyuv::Convert16To8Plane(reinterpret_cast<const uint16_t*>(in), w, out, w, 256, w, h);
                     });
        // libyuv's RAW is RGB in memory order and its RGB24 is BGR.
        RegisterPeer("libyuv RAWToRGB24" + tail, ours(ColorCoding::RGB24, ColorCoding::BGR24, FlipMode::None, RotateMode::None),
                     size, pixels * 3, pixels * 3,
                     [=](const uint8_t* in, uint8_t* out) { libyuv::RAWToRGB24(in, 3 * w, out, 3 * w, w, h); });
        RegisterPeer("libyuv UYVYToARGB" + tail, ours(ColorCoding::YUV422, ColorCoding::BGRA32, FlipMode::None, RotateMode::None),
                     size, pixels * 2, pixels * 4,
                     [=](const uint8_t* in, uint8_t* out) { libyuv::UYVYToARGB(in, 2 * w, out, 4 * w, w, h); });
        for (auto [rotate, mode, label] : {std::tuple{RotateMode::R90, libyuv::kRotate90, "90"},
                                          {RotateMode::R180, libyuv::kRotate180, "180"},
                                          {RotateMode::R270, libyuv::kRotate270, "270"}}) {
            // A quarter turn makes the output h pixels wide, so the destination stride is h; for
            // 2448x2048 at R90, that stride is 2048, while R180 keeps w.
            const bool quarter = rotate != RotateMode::R180;
            RegisterPeer(std::string("libyuv RotatePlane ") + label + tail,
                         ours(ColorCoding::Mono8, ColorCoding::Mono8, FlipMode::None, rotate), size, pixels, pixels,
                         [=, mode = mode](const uint8_t* in, uint8_t* out) {
                             libyuv::RotatePlane(in, w, out, quarter ? h : w, w, h, mode);
                         });
        }
#else
        // The missing peers are recorded so that PrintMissingPeers can list them under the ratio
        // table.
        VynBench::NoteMissingPeer("libyuv", "J400ToARGB, Convert16To8Plane, UYVYToARGB and RotatePlane" + tail);
#endif
#ifdef VYN_HAVE_OPENCV
        RegisterPeer("OpenCV cvtColor RGB2GRAY" + tail,
                     ours(ColorCoding::RGB24, ColorCoding::Mono8, FlipMode::None, RotateMode::None), size, pixels * 3,
                     pixels, [=](const uint8_t* in, uint8_t* out) {
                         // cv::Mat built on user data wraps the buffer without copying; const_cast
                         // is needed only because that constructor takes non-const data.
                         const cv::Mat src(h, w, CV_8UC3, const_cast<uint8_t*>(in));
                         // dst already has the output size and type, so cvtColor writes into out
                         // instead of allocating a new matrix.
                         cv::Mat dst(h, w, CV_8UC1, out);
                         cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY);
                     });
        for (auto [coding, type, bpp] : {std::tuple{ColorCoding::Mono8, CV_8UC1, 1}, {ColorCoding::RGB24, CV_8UC3, 3}}) {
            const std::string label = String(ColorCoding(coding).GetName()).ToUtf8();
            RegisterPeer("OpenCV rotate 90 " + label + tail, ours(coding, coding, FlipMode::None, RotateMode::R90), size,
                         pixels * bpp, pixels * bpp, [=, type = type](const uint8_t* in, uint8_t* out) {
                             const cv::Mat src(h, w, type, const_cast<uint8_t*>(in));
                             // After a 90° turn the output has w rows of h pixels, matching the
                             // destination our R90 kernel writes.
                             cv::Mat dst(w, h, type, out);
                             cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
                         });
            // OpenCV's flip code 1 mirrors around the vertical axis, which is a horizontal flip,
            // and code 0 mirrors around the horizontal axis, which is a vertical flip.
            for (auto [flip, code] : {std::pair{FlipMode::Horizontal, 1}, {FlipMode::Vertical, 0}})
                RegisterPeer("OpenCV flip " + String(ToText(flip)).ToUtf8() + " " + label + tail,
                             ours(coding, coding, flip, RotateMode::None), size, pixels * bpp, pixels * bpp,
                             [=, type = type, code = code](const uint8_t* in, uint8_t* out) {
                                 const cv::Mat src(h, w, type, const_cast<uint8_t*>(in));
                                 cv::Mat dst(h, w, type, out);
                                 cv::flip(src, dst, code);
                             });
        }
#else
        VynBench::NoteMissingPeer("OpenCV (core, imgproc)", "cvtColor RGB2GRAY, rotate and flip" + tail);
#endif
    }
}

// The reporter prints each result as the console reporter does, keeps each benchmark's MPix/s by
// name, and prints the ratio table from those rates when main calls PrintRatios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median is compared (the machine
        // may be shared); otherwise the single run.
        for (const Run& run : runs) {
            // Only plain iteration runs and median aggregates are kept; means, standard deviations
            // and failed runs are skipped.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            auto it = run.counters.find("MPix/s");
            // A median always overwrites, and once one is stored for a name, later iteration runs
            // cannot replace it; with 5 repetitions, each iteration run overwrites the previous
            // one until the median replaces them all.
            if (it != run.counters.end() && (median || !medians_.count(run.run_name.function_name)))
                rates_[run.run_name.function_name] = it->second.value;
            if (median)
                medians_.insert(run.run_name.function_name);
        }
    }

    void PrintRatios() const
    {
        // The selected kernel set is printed first, so the ratios can be read against the kernels
        // that actually ran.
        std::printf("\nKernel set: %s\n%-52s %-40s %10s %10s %7s\n", ConversionKernels::SelectedKernels().name, "ours",
                    "peer", "ours MPix/s", "peer MPix/s", "ratio");
        for (const auto& [ours, peer] : Comparisons()) {
            auto a = rates_.find(ours), b = rates_.find(peer);
            // A pair is skipped when either name has no rate, as when it was filtered out or
            // failed, or when the peer's rate is zero and the division is impossible.
            if (a == rates_.end() || b == rates_.end() || b->second == 0)
                continue;
            std::printf("%-90s %-40s %10.0f %10.0f %7.2f\n", ours.c_str(), peer.c_str(), a->second, b->second,
                        a->second / b->second);
        }
        VynBench::PrintMissingPeers();
    }

private:
    std::map<std::string, double> rates_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv)
{
#ifdef VYN_HAVE_OPENCV
    // A thread count of 0 makes OpenCV run its functions single-threaded.
    cv::setNumThreads(0); // single-threaded, as ours
#endif
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    RatioReporter reporter;
    // The custom reporter must be passed here for ReportRuns to collect the rates that PrintRatios
    // reads after every benchmark has finished.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
