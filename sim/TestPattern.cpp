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

// The frame's sensor, with the camera's flip between output and sensor
// positions.
class Sensor {
public:
    Sensor(const StreamSettings& settings, uint32_t head, uint32_t frame)
        : seed_(FrameSeed(head, frame)), width_(settings.width), height_(settings.height), flip_(settings.flip & 3)
    {
    }

    uint32_t At(uint32_t x, uint32_t y, uint32_t channel) const noexcept
    {
        const uint32_t sx = (flip_ & 1) != 0 ? width_ - 1 - x : x;
        const uint32_t sy = (flip_ & 2) != 0 ? height_ - 1 - y : y;
        return Mix(seed_ + sx * 0x9E3779B1u + sy * 0x85EBCA77u + channel * 0x165667B1u);
    }

private:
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

void RenderRow(const StreamSettings& settings, const Sensor& sensor, uint32_t y, uint8_t* row)
{
    const uint32_t width = settings.width;
    PlainLayout plain;
    if (PlainLayoutOf(settings.colorCoding, plain)) {
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < plain.channels; ++c) {
                const uint32_t sample = sensor.At(x, y, c);
                for (uint32_t b = 0; b < plain.sampleBytes; ++b)
                    *row++ = static_cast<uint8_t>(sample >> (8 * b));
            }
        return;
    }
    switch (settings.colorCoding) {
    case StreamCoding::YUV422:
        for (uint32_t x = 0; x < width; x += 2) {
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 1));
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 0));
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 2));
            *row++ = static_cast<uint8_t>(sensor.At(x + 1, y, 0));
        }
        break;
    case StreamCoding::YUV411:
        for (uint32_t x = 0; x < width; x += 4) {
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 1));
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 0));
            *row++ = static_cast<uint8_t>(sensor.At(x + 1, y, 0));
            *row++ = static_cast<uint8_t>(sensor.At(x, y, 2));
            *row++ = static_cast<uint8_t>(sensor.At(x + 2, y, 0));
            *row++ = static_cast<uint8_t>(sensor.At(x + 3, y, 0));
        }
        break;
    case StreamCoding::Mono12:
    case StreamCoding::Raw12:
        for (uint32_t x = 0; x < width; x += 2) {
            const uint32_t p0 = sensor.At(x, y, 0) & 0xFFF;
            const uint32_t p1 = sensor.At(x + 1, y, 0) & 0xFFF;
            *row++ = static_cast<uint8_t>(p0 >> 4);
            *row++ = static_cast<uint8_t>((p0 & 0xF) | (p1 & 0xF) << 4);
            *row++ = static_cast<uint8_t>(p1 >> 4);
        }
        break;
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

std::vector<uint8_t> RenderImage(const StreamSettings& settings, uint32_t head, uint32_t frame)
{
    std::vector<uint8_t> image(ImageBytes(settings));
    const Sensor sensor(settings, head, frame);
    const size_t rowBytes = RowBytes(settings);
    if (settings.colorCoding == StreamCoding::RGB24Planar) {
        const size_t plane = rowBytes * settings.height;
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t y = 0; y < settings.height; ++y)
                for (uint32_t x = 0; x < settings.width; ++x)
                    image[c * plane + y * rowBytes + x] = static_cast<uint8_t>(sensor.At(x, y, c));
        return image;
    }
    for (uint32_t y = 0; y < settings.height; ++y)
        RenderRow(settings, sensor, y, image.data() + y * rowBytes);
    return image;
}

std::vector<uint8_t> RenderChunk(const StreamSettings& settings, uint32_t head, uint32_t frame, uint32_t takenLines)
{
    std::vector<uint8_t> chunk(ChunkBytes(settings));
    if (chunk.empty())
        return chunk;
    const uint64_t mask = settings.chunk.fieldMask;
    const uint32_t n = settings.chunk.bytesPerField;
    const uint32_t lines = ChunkLines(settings);
    size_t at = 0;
    for (uint32_t line = 0; line < lines; ++line)
        for (uint64_t bit : LineFieldOrder)
            if ((mask & bit) != 0)
                PutField(chunk, at, n, line < takenLines ? ChunkFieldValue(head, frame, bit, line) : 0);
    for (uint64_t bit : FrameFieldOrder)
        if ((mask & bit) != 0)
            PutField(chunk, at, n, ChunkFieldValue(head, frame, bit, 0));
    const uint32_t seed = FrameSeed(head, frame) ^ 0x52415753u;
    for (size_t i = 0; at < chunk.size(); ++i)
        chunk[at++] = static_cast<uint8_t>(Mix(seed + static_cast<uint32_t>(i)));
    return chunk;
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
    for (uint32_t i = 0; i < count; ++i) {
        const Sensor sensor(settings, head, first + i);
        if (settings.colorCoding == StreamCoding::RGB24Planar)
            for (uint32_t x = 0; x < settings.width; ++x)
                row[x] = static_cast<uint8_t>(sensor.At(x, 0, 0));
        else
            RenderRow(settings, sensor, 0, row.data());
        if (std::memcmp(row.data(), image.data(), rowBytes) == 0)
            return first + i;
    }
    return std::nullopt;
}

} // namespace CVynUSB3::Sim::TestPattern
