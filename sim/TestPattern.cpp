#include "sim/TestPattern.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <sstream>

namespace CVynUSB3::Sim::TestPattern {

namespace {

uint32_t Mix(uint32_t v) noexcept
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

uint32_t FrameSeed(uint32_t head, uint32_t frame) noexcept
{
    return Mix(frame * 0xC2B2AE3Du ^ Mix(head + 0x27D4EB2Fu));
}

// out[i] = Mix(first + i x step), as Sample: written in blocks of lanes that
// the compiler turns into vector code.
template <typename Sample>
[[gnu::always_inline]] inline void MixRunInto(Sample* out, uint32_t first, uint32_t step, size_t count) noexcept
{
    constexpr size_t Lanes = 16;
    size_t i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        const uint32_t base = first + static_cast<uint32_t>(i) * step;
        for (size_t k = 0; k < Lanes; ++k)
            out[i + k] = static_cast<Sample>(Mix(base + static_cast<uint32_t>(k) * step));
    }
    for (; i < count; ++i)
        out[i] = static_cast<Sample>(Mix(first + static_cast<uint32_t>(i) * step));
}

// Builds for AVX2 and for any x86-64, picked at run time (by a resolver
// that runs while the program loads, before ThreadSanitizer's run-time is
// ready: its builds keep the one plain build).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VYN_SIM_PATTERN_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define VYN_SIM_PATTERN_CLONES
#endif

VYN_SIM_PATTERN_CLONES void MixRun(uint32_t* out, uint32_t first, uint32_t step, size_t count) noexcept
{
    MixRunInto(out, first, step, count);
}

// The low byte of each sample: rows of one-byte samples.
VYN_SIM_PATTERN_CLONES void MixRunBytes(uint8_t* out, uint32_t first, uint32_t step, size_t count) noexcept
{
    MixRunInto(out, first, step, count);
}

// The frame's sensor, with the camera's flip between output and sensor
// positions. A sample is a hash of a position that moves by a fixed step
// along a row, so a row's samples are made as one run.
class Sensor {
public:
    Sensor(const StreamSettings& settings, uint32_t head, uint32_t frame)
        : seed_(FrameSeed(head, frame)), width_(settings.width), height_(settings.height), flip_(settings.flip & 3)
    {
    }

    uint32_t At(uint32_t x, uint32_t y, uint32_t channel) const noexcept
    {
        const uint32_t sx = (flip_ & 1) != 0 ? width_ - 1 - x : x;
        return Mix(RowKey(y, channel) + sx * ColumnStep);
    }

    // Channel `channel` of the `count` pixels of row y from x = 0 on.
    void Run(uint32_t y, uint32_t channel, uint32_t* out, size_t count) const noexcept
    {
        MixRun(out, RunFirst(y, channel), RunStep(), count);
    }
    // The same, the low byte of each.
    void RunBytes(uint32_t y, uint32_t channel, uint8_t* out, size_t count) const noexcept
    {
        MixRunBytes(out, RunFirst(y, channel), RunStep(), count);
    }

private:
    static constexpr uint32_t ColumnStep = 0x9E3779B1u;

    uint32_t RunFirst(uint32_t y, uint32_t channel) const noexcept
    {
        return RowKey(y, channel) + ((flip_ & 1) != 0 ? (width_ - 1) * ColumnStep : 0);
    }
    uint32_t RunStep() const noexcept { return (flip_ & 1) != 0 ? 0u - ColumnStep : ColumnStep; }

    uint32_t RowKey(uint32_t y, uint32_t channel) const noexcept
    {
        const uint32_t sy = (flip_ & 2) != 0 ? height_ - 1 - y : y;
        return seed_ + sy * 0x85EBCA77u + channel * 0x165667B1u;
    }

    uint32_t seed_;
    uint32_t width_;
    uint32_t height_;
    uint32_t flip_;
};

struct PlainLayout {
    uint32_t channels;
    uint32_t sampleBytes;
};

// Codings whose pixels are whole bytes, one after the other.
bool PlainLayoutOf(uint8_t coding, PlainLayout& layout)
{
    switch (coding) {
    case StreamCoding::Mono8:
    case StreamCoding::SignedMono8:
    case StreamCoding::Raw8:
        layout = {1, 1};
        return true;
    case StreamCoding::Mono16:
    case StreamCoding::Raw16:
    case StreamCoding::SignedRGB48:
        layout = {1, 2};
        return true;
    case StreamCoding::YUV444:
    case StreamCoding::RGB24:
    case StreamCoding::BGR24:
        layout = {3, 1};
        return true;
    case StreamCoding::RGB48:
        layout = {3, 2};
        return true;
    case StreamCoding::Float32:
        layout = {1, 4};
        return true;
    case StreamCoding::BGRA32:
    case StreamCoding::ARGB32:
        layout = {4, 1};
        return true;
    default:
        return false;
    }
}

// Samples a row needs per channel: the width, rounded up to whole groups of
// the packed codings (whose last group may reach past the width).
size_t RunLength(const StreamSettings& settings) noexcept
{
    return (size_t{settings.width} + 3) / 4 * 4;
}

// Room for the samples of every channel of one row.
void ReserveSamples(const StreamSettings& settings, std::vector<uint32_t>& samples)
{
    samples.resize(RunLength(settings) * 4);
}

// `samples`: as ReserveSamples leaves it.
void RenderRow(const StreamSettings& settings, const Sensor& sensor, uint32_t y, uint8_t* row,
               std::vector<uint32_t>& samples)
{
    const uint32_t width = settings.width;
    const size_t run = RunLength(settings);
    auto channel = [&](uint32_t c) {
        uint32_t* out = samples.data() + c * run;
        sensor.Run(y, c, out, run);
        return out;
    };
    PlainLayout plain;
    if (PlainLayoutOf(settings.colorCoding, plain)) {
        if (plain.channels == 1 && plain.sampleBytes == 1) {
            sensor.RunBytes(y, 0, row, width);
            return;
        }
        for (uint32_t c = 0; c < plain.channels; ++c)
            channel(c);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < plain.channels; ++c) {
                const uint32_t sample = samples[c * run + x];
                for (uint32_t b = 0; b < plain.sampleBytes; ++b)
                    *row++ = static_cast<uint8_t>(sample >> (8 * b));
            }
        return;
    }
    switch (settings.colorCoding) {
    case StreamCoding::YUV422: {
        const uint32_t* luma = channel(0);
        const uint32_t* u = channel(1);
        const uint32_t* v = channel(2);
        for (uint32_t x = 0; x < width; x += 2) {
            *row++ = static_cast<uint8_t>(u[x]);
            *row++ = static_cast<uint8_t>(luma[x]);
            *row++ = static_cast<uint8_t>(v[x]);
            *row++ = static_cast<uint8_t>(luma[x + 1]);
        }
        break;
    }
    case StreamCoding::YUV411: {
        const uint32_t* luma = channel(0);
        const uint32_t* u = channel(1);
        const uint32_t* v = channel(2);
        for (uint32_t x = 0; x < width; x += 4) {
            *row++ = static_cast<uint8_t>(u[x]);
            *row++ = static_cast<uint8_t>(luma[x]);
            *row++ = static_cast<uint8_t>(luma[x + 1]);
            *row++ = static_cast<uint8_t>(v[x]);
            *row++ = static_cast<uint8_t>(luma[x + 2]);
            *row++ = static_cast<uint8_t>(luma[x + 3]);
        }
        break;
    }
    case StreamCoding::Mono12:
    case StreamCoding::Raw12: {
        const uint32_t* s = channel(0);
        for (uint32_t x = 0; x < width; x += 2) {
            const uint32_t p0 = s[x] & 0xFFF;
            const uint32_t p1 = s[x + 1] & 0xFFF;
            *row++ = static_cast<uint8_t>(p0 >> 4);
            *row++ = static_cast<uint8_t>((p0 & 0xF) | (p1 & 0xF) << 4);
            *row++ = static_cast<uint8_t>(p1 >> 4);
        }
        break;
    }
    default:
        break;
    }
}

void PutField(std::vector<uint8_t>& out, size_t& at, uint32_t bytesPerField, uint16_t value)
{
    for (uint32_t b = 0; b < bytesPerField; ++b)
        out[at + b] = b < 2 ? static_cast<uint8_t>(value >> (8 * b)) : 0;
    at += bytesPerField;
}

constexpr std::array<uint64_t, 4> LineFieldOrder = {ChunkBit::LineNumber, ChunkBit::LineEncoderPosition16,
                                                    ChunkBit::LineInputStatus, ChunkBit::LineEncoderPosition32};
constexpr std::array<uint64_t, 7> FrameFieldOrder = {
    ChunkBit::FrameNumber,      ChunkBit::FrameTimeStamp,     ChunkBit::FrameEncoderPosition16,
    ChunkBit::FrameInputStatus, ChunkBit::FrameBurstNumber, ChunkBit::FrameSequencerPage,
    ChunkBit::FrameEncoderPosition32};

uint32_t Whole(const StreamSettings& settings)
{
    return settings.combinerSize == 0 ? 1 : settings.combinerSize;
}

size_t CountDifferences(std::span<const uint8_t> expected, std::span<const uint8_t> actual, size_t& first)
{
    size_t wrong = 0;
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i)
        if (expected[i] != actual[i]) {
            if (wrong == 0)
                first = i;
            ++wrong;
        }
    if (expected.size() != actual.size() && wrong == 0)
        first = common;
    return wrong + (std::max(expected.size(), actual.size()) - common);
}

} // namespace

uint32_t SensorSample(uint32_t head, uint32_t frame, uint32_t x, uint32_t y, uint32_t channel) noexcept
{
    StreamSettings unflipped;
    unflipped.width = x + 1;
    unflipped.height = y + 1;
    return Sensor(unflipped, head, frame).At(x, y, channel);
}

uint16_t ChunkFieldValue(uint32_t head, uint32_t frame, uint64_t fieldBit, uint32_t line) noexcept
{
    if (fieldBit == ChunkBit::LineNumber)
        return static_cast<uint16_t>(line);
    if (fieldBit == ChunkBit::FrameNumber)
        return static_cast<uint16_t>(frame);
    const uint32_t bit = static_cast<uint32_t>(std::countr_zero(fieldBit));
    return static_cast<uint16_t>(Mix(FrameSeed(head, frame) ^ Mix(bit * 0x9E3779B1u + line)));
}

FrameRenderer::FrameRenderer(const StreamSettings& settings)
    : settings_(settings), image_(ImageBytes(settings)), chunk_(ChunkBytes(settings))
{
    ReserveSamples(settings_, samples_);
}

std::span<const uint8_t> FrameRenderer::Image(uint32_t head, uint32_t frame)
{
    const Sensor sensor(settings_, head, frame);
    const size_t rowBytes = RowBytes(settings_);
    if (settings_.colorCoding == StreamCoding::RGB24Planar) {
        const size_t plane = rowBytes * settings_.height;
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t y = 0; y < settings_.height; ++y)
                sensor.RunBytes(y, c, image_.data() + c * plane + y * rowBytes, settings_.width);
        return image_;
    }
    for (uint32_t y = 0; y < settings_.height; ++y)
        RenderRow(settings_, sensor, y, image_.data() + y * rowBytes, samples_);
    return image_;
}

std::span<const uint8_t> FrameRenderer::Chunk(uint32_t head, uint32_t frame, uint32_t takenLines)
{
    if (chunk_.empty())
        return chunk_;
    const uint64_t mask = settings_.chunk.fieldMask;
    const uint32_t n = settings_.chunk.bytesPerField;
    const uint32_t lines = ChunkLines(settings_);
    size_t at = 0;
    for (uint32_t line = 0; line < lines; ++line)
        for (uint64_t bit : LineFieldOrder)
            if ((mask & bit) != 0)
                PutField(chunk_, at, n, line < takenLines ? ChunkFieldValue(head, frame, bit, line) : 0);
    for (uint64_t bit : FrameFieldOrder)
        if ((mask & bit) != 0)
            PutField(chunk_, at, n, ChunkFieldValue(head, frame, bit, 0));
    const uint32_t seed = FrameSeed(head, frame) ^ 0x52415753u;
    for (size_t i = 0; at < chunk_.size(); ++i)
        chunk_[at++] = static_cast<uint8_t>(Mix(seed + static_cast<uint32_t>(i)));
    return chunk_;
}

std::vector<uint8_t> RenderImage(const StreamSettings& settings, uint32_t head, uint32_t frame)
{
    FrameRenderer renderer(settings);
    const std::span<const uint8_t> image = renderer.Image(head, frame);
    return {image.begin(), image.end()};
}

std::vector<uint8_t> RenderChunk(const StreamSettings& settings, uint32_t head, uint32_t frame, uint32_t takenLines)
{
    FrameRenderer renderer(settings);
    const std::span<const uint8_t> chunk = renderer.Chunk(head, frame, takenLines);
    return {chunk.begin(), chunk.end()};
}

std::vector<uint8_t> ExpectedImage(const StreamSettings& settings, uint32_t head, uint32_t frame,
                                   uint32_t partsTaken)
{
    std::vector<uint8_t> image = RenderImage(settings, head, frame);
    const size_t taken = TakenImageBytes(settings, partsTaken);
    std::fill(image.begin() + static_cast<ptrdiff_t>(taken), image.end(), uint8_t{0});
    return image;
}

std::vector<uint8_t> ExpectedChunk(const StreamSettings& settings, uint32_t head, uint32_t frame,
                                   uint32_t partsTaken)
{
    const uint32_t lines = partsTaken >= Whole(settings) ? ChunkLines(settings) : TakenLines(settings, partsTaken);
    return RenderChunk(settings, head, frame, lines);
}

FrameCheck CheckFrame(const StreamSettings& settings, uint32_t head, uint32_t frame, std::span<const uint8_t> image,
                      std::span<const uint8_t> chunk, uint32_t partsTaken)
{
    FrameCheck check;
    const std::vector<uint8_t> expectedImage = ExpectedImage(settings, head, frame, partsTaken);
    const std::vector<uint8_t> expectedChunk = ExpectedChunk(settings, head, frame, partsTaken);
    size_t firstImage = 0, firstChunk = 0;
    check.wrongImageBytes = CountDifferences(expectedImage, image, firstImage);
    check.wrongChunkBytes = CountDifferences(expectedChunk, chunk, firstChunk);
    check.ok = check.wrongImageBytes == 0 && check.wrongChunkBytes == 0;
    if (check.ok)
        return check;
    std::ostringstream text;
    text << "head " << head << " frame " << frame << ": ";
    if (check.wrongImageBytes != 0) {
        const size_t rowBytes = RowBytes(settings);
        text << check.wrongImageBytes << " wrong image bytes of " << expectedImage.size() << " (got "
             << image.size() << "), first at offset " << firstImage << " (row " << firstImage / rowBytes
             << ", byte " << firstImage % rowBytes << ")";
        if (firstImage < image.size() && firstImage < expectedImage.size())
            text << ": " << int(image[firstImage]) << " instead of " << int(expectedImage[firstImage]);
        text << "; ";
    }
    if (check.wrongChunkBytes != 0)
        text << check.wrongChunkBytes << " wrong chunk bytes of " << expectedChunk.size() << " (got " << chunk.size()
             << "), first at offset " << firstChunk;
    check.message = text.str();
    return check;
}

std::optional<uint32_t> IdentifyFrame(const StreamSettings& settings, uint32_t head, std::span<const uint8_t> image,
                                      uint32_t first, uint32_t count)
{
    const size_t rowBytes = RowBytes(settings);
    if (image.size() < rowBytes)
        return std::nullopt;
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint32_t> samples;
    ReserveSamples(settings, samples);
    for (uint32_t i = 0; i < count; ++i) {
        const Sensor sensor(settings, head, first + i);
        if (settings.colorCoding == StreamCoding::RGB24Planar)
            sensor.RunBytes(0, 0, row.data(), settings.width);
        else
            RenderRow(settings, sensor, 0, row.data(), samples);
        if (std::memcmp(row.data(), image.data(), rowBytes) == 0)
            return first + i;
    }
    return std::nullopt;
}

} // namespace CVynUSB3::Sim::TestPattern
