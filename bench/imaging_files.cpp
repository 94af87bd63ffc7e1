// Throughput of the file writers: BMP and TIFF exports of a raw frame saved
// as files, AVI recording and the video encoder, each beside memcpy of the same bytes (the
// peer: what moving those bytes costs at best). Files go to /dev/shm when it
// is writable, else to $TMPDIR or /tmp, so that the disk does not dominate.
// The ratio table sets the video encoder's recording of raw frames beside
// the AVI writer's plain write of the same bytes, ready in file order.

#include "PeerRatio.h"
#include "imaging/AviWriter.h"
#include "imaging/BufferExport.h"
#include "imaging/BufferPtr.h"
#include "imaging/BufferTracker.h"
#include "imaging/VideoEncoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr uint64_t kWidth = 1920;
constexpr uint64_t kHeight = 1080;

// A folder for the files of this run, removed at exit.
const std::string& OutputFolder()
{
    static const std::string folder = [] {
        std::string base = "/dev/shm";
        if (access(base.c_str(), W_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string pattern = base + "/vyn-bench-files-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(OutputFolder(), ignored);
        });
        return pattern;
    }();
    return folder;
}

// memcpy throughput for blocks of n bytes, in MB/s, measured once per size.
double MemcpyMegabytesPerSecond(size_t n)
{
    static std::map<size_t, double> measured;
    if (auto found = measured.find(n); found != measured.end())
        return found->second;
    std::vector<uint8_t> from(n, 1);
    std::vector<uint8_t> to(n);
    size_t copies = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration<double>::zero();
    do {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        ++copies;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.2);
    return measured[n] = static_cast<double>(n) * copies / elapsed.count() / 1e6;
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Saving n ready-made bytes as a file in the output folder, in MB/s: what
// the exports would reach if building the file cost nothing.
double SaveMegabytesPerSecond(size_t n)
{
    static std::map<size_t, double> measured;
    if (auto found = measured.find(n); found != measured.end())
        return found->second;
    const std::vector<uint8_t> bytes(n, 1);
    const std::string path = OutputFolder() + "/peer.bin";
    size_t saves = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration<double>::zero();
    do {
        SaveFile(path, bytes);
        ++saves;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.2);
    return measured[n] = static_cast<double>(n) * saves / elapsed.count() / 1e6;
}

// Reports our throughput for `bytes` per iteration beside memcpy's.
class PeerReport {
public:
    explicit PeerReport(size_t bytes) : bytes_(bytes), start_(std::chrono::steady_clock::now()) {}
    void Finish(benchmark::State& state)
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double ours = static_cast<double>(bytes_) * static_cast<double>(state.iterations()) /
                            elapsed.count() / 1e6;
        const double peer = MemcpyMegabytesPerSecond(bytes_);
        state.SetBytesProcessed(static_cast<int64_t>(bytes_ * state.iterations()));
        state.counters["MB/s"] = ours;
        state.counters["memcpy_MB/s"] = peer;
        state.counters["vs_memcpy"] = ours / peer;
        const double save = SaveMegabytesPerSecond(bytes_);
        state.counters["save_only_MB/s"] = save;
        state.counters["vs_save_only"] = ours / save;
    }

private:
    size_t bytes_;
    std::chrono::steady_clock::time_point start_;
};

std::unique_ptr<Buffer> RawFrame(ColorCoding coding)
{
    ImageDescriptor descriptor;
    descriptor.Init(kWidth, kHeight, coding, ImageFormat::Raw);
    auto frame = std::make_unique<Buffer>(descriptor);
    std::vector<uint8_t> pixels(frame->GetPayloadSize());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    frame->Append(pixels.data(), pixels.size());
    return frame;
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A raw frame of `source` exported as a file of `format` and saved.
void ExportAndSave(benchmark::State& state, ColorCoding source, ImageFormat format)
{
    const std::unique_ptr<Buffer> frame = RawFrame(source);
    const ImageDescriptor output = Bitmap::GetOutputDescriptor(frame->GetDescriptor(), RotateMode::None, format);
    std::vector<uint8_t> file(output.TotalSize);
    const std::string path = OutputFolder() + (format == ImageFormat::Bitmap ? "/frame.bmp" : "/frame.tif");
    state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight) + ", file written each time");

    PeerReport report(file.size());
    for (auto _ : state) {
        if (format == ImageFormat::Bitmap)
            ToBitmapBytes(*frame, file, output, true);
        else
            ToTiffBytes(*frame, file, output, true);
        SaveFile(path, file);
    }
    report.Finish(state);
}

void BM_BmpExport_Mono8(benchmark::State& state) { ExportAndSave(state, ColorCoding::Mono8, ImageFormat::Bitmap); }
void BM_BmpExport_RGB24ToBGR24(benchmark::State& state)
{
    ExportAndSave(state, ColorCoding::RGB24, ImageFormat::Bitmap);
}
void BM_TiffExport_Mono8(benchmark::State& state) { ExportAndSave(state, ColorCoding::Mono8, ImageFormat::Tiff); }
void BM_TiffExport_Raw16ToMono16(benchmark::State& state)
{
    ExportAndSave(state, ColorCoding::Raw16, ImageFormat::Tiff);
}
void BM_TiffExport_RGB24(benchmark::State& state) { ExportAndSave(state, ColorCoding::RGB24, ImageFormat::Tiff); }

// Frames of `bytesPerPixel` added to AVI files; a new file every 64 frames
// keeps the folder small, and its close (index, patched sizes) is timed too.
void AviWrite(benchmark::State& state, uint32_t bytesPerPixel, const char fourcc[4])
{
    const size_t frameBytes = kWidth * kHeight * bytesPerPixel;
    std::vector<unsigned char> frame(frameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 3);
    const std::string path = OutputFolder() + "/recording.avi";

    AviWriter* writer = nullptr;
    int framesInFile = 0;
    PeerReport report(frameBytes);
    for (auto _ : state) {
        if (writer == nullptr)
            writer = gwavi_open(path.c_str(), kWidth, kHeight, bytesPerPixel, fourcc, 25);
        if (writer == nullptr || gwavi_add_frame(writer, frame.data(), frame.size()) != 0) {
            state.SkipWithError("AVI write failed");
            break;
        }
        if (++framesInFile == 64) {
            gwavi_close(writer);
            writer = nullptr;
            framesInFile = 0;
        }
    }
    if (writer != nullptr)
        gwavi_close(writer);
    report.Finish(state);
}

const char kGrey[4] = {'G', 'R', 'E', 'Y'};
const char kUncompressed[4] = {0, 0, 0, 0};

void BM_AviWrite_Grey(benchmark::State& state) { AviWrite(state, 1, kGrey); }
void BM_AviWrite_BGR24(benchmark::State& state) { AviWrite(state, 3, kUncompressed); }

// Raw frames recorded by the video encoder: grey frames go to the file as
// they are, colour frames' rows are written bottom row first.
void EncodeRawFrames(benchmark::State& state, ColorCoding coding)
{
    const bool colour = coding == ColorCoding::BGR24;
    const BufferPtr frame(BufferSharedPtr(RawFrame(coding).release(), SharedPtr<BufferTracker>()));
    const std::string path = OutputFolder() + "/encoded.avi";
    VideoEncoder encoder(kWidth, kHeight, colour ? VideoEncoder::ColorCode::Color : VideoEncoder::ColorCode::Grey, 25);
    state.SetLabel(colour ? "rows written bottom up for a DIB" : "frames written as they are");

    int framesInFile = 0;
    PeerReport report(frame.BodySize());
    for (auto _ : state) {
        if (framesInFile == 0)
            encoder.Open(path);
        encoder.AddFrame(frame);
        if (++framesInFile == 64) {
            encoder.Close();
            framesInFile = 0;
        }
    }
    report.Finish(state);
}

void BM_VideoEncoder_Mono8(benchmark::State& state) { EncodeRawFrames(state, ColorCoding::Mono8); }
void BM_VideoEncoder_BGR24(benchmark::State& state) { EncodeRawFrames(state, ColorCoding::BGR24); }

} // namespace

BENCHMARK(BM_BmpExport_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpExport_RGB24ToBGR24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExport_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExport_Raw16ToMono16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffExport_RGB24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWrite_Grey)->Name("Mono8 recording/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWrite_BGR24)->Name("BGR24 recording/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoEncoder_Mono8)->Name("Mono8 recording/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoEncoder_BGR24)->Name("BGR24 recording/ours")->Unit(benchmark::kMillisecond);

VYN_BENCHMARK_MAIN_WITH_RATIOS()
