#include "sim/TestPattern.h"

#include "sim/PatternSamples.h"
#include "sim/TestPicture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <sstream>

namespace CVynUSB3::Sim::TestPattern {

namespace {

using PatternSamples::Shape;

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

// The hash bits of a row are a slice of one long row of hash words (of
// sensor pixels 0, 1, ... and their channels), starting at a group of 4
// pixels that the head, the frame and the sensor row choose: for a given
// head and row, frame n starts at (base + n x step) mod SliceStarts groups
// with an odd step, so any SliceStarts frames in a row differ in every row.
constexpr uint32_t SliceStarts = 8192;
constexpr uint32_t SliceGroup = 4;

constexpr uint32_t HashStep = 0x9E3779B1u;
constexpr uint32_t HashOffset = 0x6A09E667u;

uint32_t HashWord(uint32_t index) noexcept
{
    return Mix(index * HashStep + HashOffset);
}

uint32_t HeadSeed(uint32_t head) noexcept
{
    return Mix(head * 0x85EBCA77u + 0x243F6A88u);
}

// The first pixel of the hash slice of sensor row sy.
uint32_t SliceStart(uint32_t headSeed, uint32_t frame, uint32_t sy) noexcept
{
    const uint32_t base = Mix(headSeed + sy * 0xC2B2AE3Du);
    const uint32_t step = Mix(base ^ 0x165667B1u) | 1;
    return (base + frame * step) % SliceStarts * SliceGroup;
}

// Builds for AVX2 and for any x86-64, picked at run time (by a resolver
// that runs while the program loads, before ThreadSanitizer's run-time is
// ready: its builds keep the one plain build).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VYN_SIM_PATTERN_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define VYN_SIM_PATTERN_CLONES
#endif

// out[i] = Mix(first + i x step), in blocks of lanes that the compiler
// turns into vector code.
VYN_SIM_PATTERN_CLONES void MixRun(uint32_t* out, uint32_t first, uint32_t step, size_t count) noexcept
{
    constexpr size_t Lanes = 16;
    size_t i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        const uint32_t base = first + static_cast<uint32_t>(i) * step;
        for (size_t k = 0; k < Lanes; ++k)
            out[i + k] = Mix(base + static_cast<uint32_t>(k) * step);
    }
    for (; i < count; ++i)
        out[i] = Mix(first + static_cast<uint32_t>(i) * step);
}

// In blocks of a fixed size, which the compiler turns into vector code.
VYN_SIM_PATTERN_CLONES void XorRow(uint8_t* __restrict out, const uint8_t* __restrict picture,
                                   const uint8_t* __restrict hash, size_t bytes) noexcept
{
    constexpr size_t Block = 64;
    size_t i = 0;
    for (; i + Block <= bytes; i += Block)
        for (size_t k = 0; k < Block; ++k)
            out[i + k] = picture[i + k] ^ hash[i + k];
    for (; i < bytes; ++i)
        out[i] = picture[i] ^ hash[i];
}

// Float 32 bit from the 16-bit samples its rows are made of.
VYN_SIM_PATTERN_CLONES void FloatsOf(uint8_t* __restrict out, const uint16_t* __restrict samples,
                                     size_t pixels) noexcept
{
    constexpr size_t Lanes = 16;
    size_t x = 0;
    for (; x + Lanes <= pixels; x += Lanes) {
        float values[Lanes];
        for (size_t k = 0; k < Lanes; ++k)
            values[k] = PatternSamples::FloatOf(samples[x + k]);
        std::memcpy(out + 4 * x, values, sizeof values);
    }
    for (; x < pixels; ++x) {
        const float value = PatternSamples::FloatOf(samples[x]);
        std::memcpy(out + 4 * x, &value, sizeof value);
    }
}

} // namespace

// The rows of one set of settings: the picture rows of each row kind (in
// output order, so mirrored for a horizontal flip) and the table of hash
// bits, both as rows are made (PatternSamples::MadeBytes).
class FrameRenderer::Rows {
public:
    explicit Rows(const StreamSettings& settings)
        : shape_(PatternSamples::ShapeOf(settings.colorCoding)),
          geometry_(TestPicture::GeometryOf(settings.width, settings.height)), filter_(settings.colorFilter),
          mirrored_((settings.flip & 1) != 0), upsideDown_((settings.flip & 2) != 0),
          rowBytes_(RowBytes(settings)), madeBytes_(PatternSamples::MadeBytes(shape_, settings.width))
    {
        const uint32_t width = settings.width;
        samples_.resize(shape_.channels);
        for (auto& channel : samples_)
            channel.resize(std::max<size_t>(width, SliceStarts * SliceGroup + width));
        kindOfRow_.resize(settings.height);
        for (uint32_t sy = 0; sy < settings.height; ++sy) {
            const uint32_t kind = TestPicture::RowKind(geometry_, sy);
            kindOfRow_[sy] = static_cast<uint8_t>(kind);
            Kind& k = kinds_[kind];
            if (k.present)
                continue;
            k.present = true;
            k.sensorRow = sy;
            k.frame = 0;
            for (uint32_t p = 0; p < shape_.planes; ++p)
                k.planes[p].resize(madeBytes_);
            MakePicture(k, 0, 0, width);
        }
        for (uint32_t p = 0; p < shape_.planes; ++p)
            MakeHashTable(p, width);
        if (shape_.isFloat)
            floatSamples_.resize(width);
        for (auto& channel : samples_) { // from here on, for the rows of the frame number
            channel.resize(width);
            channel.shrink_to_fit();
        }
    }

    void Row(uint32_t headSeed, uint32_t frame, uint32_t y, uint32_t plane, uint8_t* out)
    {
        const Sources sources = SourcesOf(headSeed, frame, y, plane);
        if (shape_.isFloat) { // its 16-bit samples are made little-endian, as the host reads them
            XorRow(reinterpret_cast<uint8_t*>(floatSamples_.data()), sources.picture, sources.hash, madeBytes_);
            FloatsOf(out, floatSamples_.data(), geometry_.width);
        } else {
            XorRow(out, sources.picture, sources.hash, rowBytes_);
        }
    }

    // Bytes [from, from + count) of what Row makes.
    void RowPart(uint32_t headSeed, uint32_t frame, uint32_t y, uint32_t plane, size_t from, size_t count,
                 uint8_t* out)
    {
        if (shape_.isFloat) { // made whole: its bytes are no slice of the made ones
            const RowKey key{headSeed, frame, y, plane};
            if (floatRow_.size() != rowBytes_ || !(floatRowKey_ == key)) {
                floatRow_.resize(rowBytes_);
                Row(headSeed, frame, y, plane, floatRow_.data());
                floatRowKey_ = key;
            }
            std::memcpy(out, floatRow_.data() + from, count);
            return;
        }
        // A row comes in several runs: its sources are looked up once.
        const RowKey key{headSeed, frame, y, plane};
        if (partSourcesKey_ != key) {
            partSources_ = SourcesOf(headSeed, frame, y, plane);
            partSourcesKey_ = key;
        }
        XorRow(out, partSources_.picture + from, partSources_.hash + from, count);
    }

    size_t RowSize() const noexcept { return rowBytes_; }

    uint32_t Planes() const noexcept { return shape_.planes; }

private:
    struct Sources {
        const uint8_t* picture;
        const uint8_t* hash;
    };

    // The picture row and the slice of hash bits that output row y XORs.
    Sources SourcesOf(uint32_t headSeed, uint32_t frame, uint32_t y, uint32_t plane)
    {
        const uint32_t sy = upsideDown_ ? geometry_.height - 1 - y : y;
        const uint8_t* picture = Picture(kindOfRow_[sy], frame).planes[plane].data();
        const uint32_t start = SliceStart(headSeed, frame, sy);
        // Mirrored, the table runs from the last pixel down.
        const uint32_t first = mirrored_ ? SliceStarts * SliceGroup - start : start;
        return {picture, hash_[plane].data() + PatternSamples::MadeBytes(shape_, first)};
    }

    struct Kind {
        bool present = false;
        uint32_t sensorRow = 0; // one row of the kind
        uint32_t frame = 0;     // whose number a font row shows
        std::array<std::vector<uint8_t>, 3> planes;
    };

    const Kind& Picture(uint32_t kind, uint32_t frame)
    {
        Kind& k = kinds_[kind];
        if (TestPicture::IsFontRow(kind) && k.frame != frame)
            MakeFontRow(k, frame);
        return k;
    }

    // Only the columns of the digits that changed since the frame the row
    // shows are made again (mostly the last digit alone): a span of whole
    // groups of 4 pixels (the packed codings' unit).
    void MakeFontRow(Kind& k, uint32_t frame)
    {
        const uint32_t width = geometry_.width;
        const uint64_t end = std::min<uint64_t>(
            width, std::max(TestPicture::NumberEnd(geometry_, frame), TestPicture::NumberEnd(geometry_, k.frame)));
        const uint64_t begin = std::min<uint64_t>(width, TestPicture::FirstChangedColumn(geometry_, k.frame, frame));
        if (end <= begin) {
            k.frame = frame;
            return;
        }
        uint32_t x0 = static_cast<uint32_t>(mirrored_ ? width - end : begin);
        uint32_t x1 = static_cast<uint32_t>(mirrored_ ? width - begin : end);
        x0 = x0 / SliceGroup * SliceGroup;
        x1 = std::min(width, (x1 + SliceGroup - 1) / SliceGroup * SliceGroup);
        k.frame = frame;
        MakePicture(k, frame, x0, x1);
        partSourcesKey_.reset(); // a row of this kind may be the one looked up
    }

    // Output columns [x0, x1) of the kind's picture rows.
    void MakePicture(Kind& k, uint32_t frame, uint32_t x0, uint32_t x1)
    {
        const uint32_t width = geometry_.width;
        const uint32_t sy = k.sensorRow;
        // Once per pixel, not per channel and plane.
        colours_.resize(x1 - x0);
        for (uint32_t x = x0; x < x1; ++x)
            colours_[x - x0] = TestPicture::ColourAt(geometry_, frame, mirrored_ ? width - 1 - x : x, sy);
        for (uint32_t p = 0; p < shape_.planes; ++p) {
            std::array<const uint32_t*, 4> channels{};
            for (uint32_t c = 0; c < shape_.channels; ++c) {
                const PatternSamples::Role role = shape_.RoleOf(p, c);
                uint32_t* out = samples_[c].data();
                for (uint32_t x = x0; x < x1; ++x) {
                    const uint32_t sx = mirrored_ ? width - 1 - x : x;
                    out[x - x0] = PatternSamples::PictureSample(
                        shape_, role, PatternSamples::Level(role, colours_[x - x0], filter_, sx, sy));
                }
                channels[c] = out;
            }
            PatternSamples::Pack(shape_, channels.data(), x1 - x0,
                                 k.planes[p].data() + PatternSamples::MadeBytes(shape_, x0));
        }
    }

    // Table pixel i holds the hash bits of slice pixel i, or mirrored of
    // slice pixel (n - 1 - i): a mirrored row reads its slice backwards.
    void MakeHashTable(uint32_t plane, uint32_t width)
    {
        const uint32_t pixels = SliceStarts * SliceGroup + width;
        const uint32_t hashChannels = shape_.HashChannels();
        std::array<const uint32_t*, 4> channels{};
        for (uint32_t c = 0; c < shape_.channels; ++c) {
            const PatternSamples::Role role = shape_.RoleOf(plane, c);
            const uint32_t channel = shape_.planes > 1 ? plane : c;
            uint32_t* out = samples_[c].data();
            // HashWord(pixel x hashChannels + channel) of pixels 0, 1, ... or
            // pixels - 1, pixels - 2, ...
            const uint32_t firstPixel = mirrored_ ? pixels - 1 : 0;
            const uint32_t step = hashChannels * HashStep;
            MixRun(out, (firstPixel * hashChannels + channel) * HashStep + HashOffset, mirrored_ ? 0u - step : step,
                   pixels);
            for (uint32_t i = 0; i < pixels; ++i)
                out[i] = PatternSamples::HashBits(shape_, role, out[i]);
            channels[c] = out;
        }
        hash_[plane].resize(PatternSamples::MadeBytes(shape_, pixels));
        PatternSamples::Pack(shape_, channels.data(), pixels, hash_[plane].data());
    }

    Shape shape_;
    TestPicture::Geometry geometry_;
    ColorFilter filter_;
    bool mirrored_;
    bool upsideDown_;
    size_t rowBytes_;
    size_t madeBytes_;
    std::array<Kind, TestPicture::KindCount> kinds_;
    std::vector<uint8_t> kindOfRow_; // by sensor row
    std::array<std::vector<uint8_t>, 3> hash_;
    std::vector<std::vector<uint32_t>> samples_; // scratch: one channel each
    std::vector<uint16_t> floatSamples_;          // a row of Float 32 bit as made
    struct RowKey {
        uint32_t headSeed, frame, y, plane;
        bool operator==(const RowKey&) const = default;
    };
    // A row of Float 32 bit as sent, for RowPart, and whose it is.
    std::vector<uint8_t> floatRow_;
    RowKey floatRowKey_{};
    // The sources of the row RowPart took a part of last (picture rows keep
    // their storage: only their contents change with the frame number).
    Sources partSources_{};
    std::optional<RowKey> partSourcesKey_;
    std::vector<TestPicture::Rgb> colours_;       // scratch: a picture row's colours
};

namespace {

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

uint32_t SensorSample(const StreamSettings& settings, uint32_t head, uint32_t frame, uint32_t sx, uint32_t sy,
                      uint32_t channel)
{
    const Shape shape = PatternSamples::ShapeOf(settings.colorCoding);
    const TestPicture::Geometry geometry = TestPicture::GeometryOf(settings.width, settings.height);
    const PatternSamples::Role role =
        shape.planes > 1 ? shape.RoleOf(channel, 0) : shape.RoleOf(0, channel % shape.channels);
    const TestPicture::Rgb colour = TestPicture::ColourAt(geometry, frame, sx, sy);
    const uint32_t pixel = SliceStart(HeadSeed(head), frame, sy) + sx;
    const uint32_t hash = HashWord(pixel * shape.HashChannels() + channel);
    const uint32_t sample =
        PatternSamples::PictureSample(shape, role, PatternSamples::Level(role, colour, settings.colorFilter, sx, sy)) ^
        PatternSamples::HashBits(shape, role, hash);
    return shape.isFloat ? std::bit_cast<uint32_t>(PatternSamples::FloatOf(sample)) : sample;
}

uint16_t ChunkFieldValue(uint32_t frame, uint64_t fieldBit, uint32_t line, const ChunkFacts& facts) noexcept
{
    switch (fieldBit) {
    case ChunkBit::LineNumber:
        return static_cast<uint16_t>(line);
    case ChunkBit::FrameNumber:
        return static_cast<uint16_t>(frame);
    case ChunkBit::FrameTimeStamp:
        return facts.timeStamp;
    case ChunkBit::FrameEncoderPosition16:
    case ChunkBit::LineEncoderPosition16:
        return static_cast<uint16_t>(facts.encoderPosition);
    case ChunkBit::FrameEncoderPosition32:
    case ChunkBit::LineEncoderPosition32:
        return static_cast<uint16_t>(facts.encoderPosition >> 16);
    case ChunkBit::FrameInputStatus:
    case ChunkBit::LineInputStatus:
        return facts.inputStatus;
    case ChunkBit::FrameBurstNumber:
        return facts.burstNumber;
    case ChunkBit::FrameSequencerPage:
        return facts.sequencerPage;
    default:
        return 0;
    }
}

FrameRenderer::FrameRenderer(const StreamSettings& settings)
    : settings_(settings), imageBytes_(ImageBytes(settings)), chunk_(ChunkBytes(settings))
{
}

FrameRenderer::~FrameRenderer() = default;
FrameRenderer::FrameRenderer(FrameRenderer&&) noexcept = default;
FrameRenderer& FrameRenderer::operator=(FrameRenderer&&) noexcept = default;

// Made at the first image or row: a renderer of chunks alone needs none.
FrameRenderer::Rows& FrameRenderer::GetRows()
{
    if (rows_ == nullptr)
        rows_ = std::make_unique<Rows>(settings_);
    return *rows_;
}

void FrameRenderer::Row(uint32_t head, uint32_t frame, uint32_t y, uint32_t plane, uint8_t* out)
{
    GetRows().Row(HeadSeed(head), frame, y, plane, out);
}

std::span<const uint8_t> FrameRenderer::Image(uint32_t head, uint32_t frame)
{
    if (imageBytes_ == 0)
        return {};
    image_.resize(imageBytes_); // at the first: a stream that renders into its packets needs none
    Rows& rows = GetRows();
    const uint32_t headSeed = HeadSeed(head);
    const size_t rowBytes = RowBytes(settings_);
    uint8_t* out = image_.data();
    for (uint32_t p = 0; p < rows.Planes(); ++p)
        for (uint32_t y = 0; y < settings_.height; ++y, out += rowBytes)
            rows.Row(headSeed, frame, y, p, out);
    return image_;
}

void FrameRenderer::ImageInto(uint32_t head, uint32_t frame, uint8_t* out, size_t run, size_t stride)
{
    if (run != 0)
        ImageRunsInto(head, frame, 0, (imageBytes_ + run - 1) / run, out, run, stride);
}

void FrameRenderer::ImageRunsInto(uint32_t head, uint32_t frame, size_t firstRun, size_t runs, uint8_t* out,
                                  size_t run, size_t stride)
{
    const size_t imageRuns = run == 0 ? 0 : (imageBytes_ + run - 1) / run;
    if (firstRun >= imageRuns || runs == 0)
        return;
    Rows& rows = GetRows();
    const uint32_t headSeed = HeadSeed(head);
    const size_t rowBytes = rows.RowSize();
    size_t at = firstRun * run; // in the image
    const size_t end = std::min(imageBytes_, (firstRun + std::min(runs, imageRuns - firstRun)) * run);
    // Runs asked for one after another go on from the row the last call
    // ended in, without dividing (rows are plane after plane).
    if (at < cursor_.rowStart || at - cursor_.rowStart > rowBytes) {
        const size_t row = at / rowBytes;
        cursor_ = RowCursor{row * rowBytes, static_cast<uint32_t>(row % settings_.height),
                            static_cast<uint32_t>(row / settings_.height)};
    }
    size_t index = 0;
    size_t offset = 0; // in run `index`
    while (at < end) {
        if (at == cursor_.rowStart + rowBytes) {
            cursor_.rowStart += rowBytes;
            if (++cursor_.y == settings_.height) {
                cursor_.y = 0;
                ++cursor_.plane;
            }
        }
        const size_t from = at - cursor_.rowStart;
        const size_t count = std::min({rowBytes - from, run - offset, end - at});
        rows.RowPart(headSeed, frame, cursor_.y, cursor_.plane, from, count, out + index * stride + offset);
        at += count;
        offset += count;
        if (offset == run) {
            ++index;
            offset = 0;
        }
    }
}

std::span<const uint8_t> FrameRenderer::Chunk(uint32_t head, uint32_t frame, uint32_t takenLines,
                                              const ChunkFacts& facts)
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
                PutField(chunk_, at, n, line < takenLines ? ChunkFieldValue(frame, bit, line, facts) : 0);
    for (uint64_t bit : FrameFieldOrder)
        if ((mask & bit) != 0)
            PutField(chunk_, at, n, ChunkFieldValue(frame, bit, 0, facts));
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

std::vector<uint8_t> RenderChunk(const StreamSettings& settings, uint32_t head, uint32_t frame, uint32_t takenLines,
                                 const ChunkFacts& facts)
{
    FrameRenderer renderer(settings);
    const std::span<const uint8_t> chunk = renderer.Chunk(head, frame, takenLines, facts);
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
                                   uint32_t partsTaken, const ChunkFacts& facts)
{
    const uint32_t lines = partsTaken >= Whole(settings) ? ChunkLines(settings) : TakenLines(settings, partsTaken);
    return RenderChunk(settings, head, frame, lines, facts);
}

FrameCheck CheckFrame(const StreamSettings& settings, uint32_t head, uint32_t frame, std::span<const uint8_t> image,
                      std::span<const uint8_t> chunk, uint32_t partsTaken, const ChunkFacts& facts)
{
    FrameCheck check;
    const std::vector<uint8_t> expectedImage = ExpectedImage(settings, head, frame, partsTaken);
    const std::vector<uint8_t> expectedChunk = ExpectedChunk(settings, head, frame, partsTaken, facts);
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
    if (image.size() < rowBytes || settings.height == 0 || rowBytes == 0)
        return std::nullopt;
    FrameRenderer renderer(settings);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t i = 0; i < count; ++i) {
        renderer.Row(head, first + i, 0, 0, row.data());
        if (std::memcmp(row.data(), image.data(), rowBytes) == 0)
            return first + i;
    }
    return std::nullopt;
}

} // namespace CVynUSB3::Sim::TestPattern
