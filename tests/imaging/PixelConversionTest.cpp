/*
 * Checks the pixel-conversion kernels against ConversionReference. ForEachKernelSet runs a test
 * body once per available kernel set through ConvertImageWith, while ConvertImage uses the
 * selected set. Frame supplies a seeded random Raw source, and Target supplies a destination laid
 * out by Bitmap::GetOutputDescriptor and prefilled with 0xCD, so any byte a call should not write
 * stays visible. The tests cover every coding and orientation, slicing, exhaustive formula inputs,
 * known values, error handling and the copy-convert paths.
 */
#include "imaging/PixelConversion.h"

#include "ConversionReference.h"
#include "core/Exception.h"
#include "core/String.h"
#include "imaging/convert/KernelSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace CVynUSB3;
namespace Ref = ConversionReference;
namespace Kernels = CVynUSB3::ConversionKernels;

namespace {

constexpr FlipMode kFlips[] = {FlipMode::None, FlipMode::Horizontal, FlipMode::Vertical, FlipMode::Diagonal};
constexpr RotateMode kRotations[] = {RotateMode::None, RotateMode::R90, RotateMode::R180, RotateMode::R270};
// Float32 is a source without a conversion; it is kept in the list so that clearing and layout
// checks cover it.
constexpr ColorCoding::Id kSources[] = {ColorCoding::Mono8,  ColorCoding::Raw8,   ColorCoding::Mono16,
                                        ColorCoding::Raw16,  ColorCoding::RGB24,  ColorCoding::YUV422,
                                        ColorCoding::Float32};
constexpr ColorCoding::Id kDestinations[] = {ColorCoding::Mono8,  ColorCoding::RGB24,  ColorCoding::Mono16,
                                             ColorCoding::BGR24,  ColorCoding::BGRA32, ColorCoding::ARGB32,
                                             ColorCoding::RGB24Planar};

// A Raw frame of random pixels that owns its bytes.
struct Frame {
    std::vector<uint8_t> bytes;
    ConstImageView view;

    Frame(uint64_t width, uint64_t height, ColorCoding coding, uint32_t seed)
    {
        // The descriptor is initialised as Raw, and BodySize then sizes the byte vector.
        view.Descriptor.Init(width, height, coding, ImageFormat::Raw);
        bytes.resize(view.Descriptor.BodySize);
        // A fixed seed gives the same bytes on every run, so a failing case can be reproduced.
        std::mt19937 random(seed);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        // The view points into bytes, so it only stays valid as long as this Frame's vector is
        // neither resized nor destroyed.
        view.Body = bytes.data();
        view.Size = bytes.size();
    }
};

// A destination laid out as the output image of a frame, filled with a
// marker so that bytes a conversion must not touch can be told apart.
struct Target {
    std::vector<uint8_t> bytes;
    ImageDescriptor descriptor;

    Target(const ImageDescriptor& source, RotateMode rotate, ColorCoding coding, ImageFormat format)
    {
        ImageDescriptor s = source;
        // Turning off the automatic bitmap coding makes GetOutputDescriptor use the requested
        // coding.
        s.AutoBitmapColorCoding = false;
        s.BitmapColorCoding = coding;
        // The output descriptor reflects the rotation; for quarter turns, width and height swap,
        // as QuarterTurnOfAVgaFrame checks.
        descriptor = Bitmap::GetOutputDescriptor(s, rotate, format);
        // Raw destinations are re-initialised with the Raw layout, keeping the rotated width and
        // height.
        if (format == ImageFormat::Raw)
            descriptor.Init(descriptor.Width, descriptor.Height, coding, ImageFormat::Raw);
        bytes.assign(descriptor.BodySize, 0xCD);
    }
    ImageView View() { return {bytes.data(), bytes.size(), descriptor}; }
};

std::string Describe(const Kernels::KernelSet& set, ColorCoding source, ColorCoding destination, FlipMode flip,
                     RotateMode rotate, uint64_t width, uint64_t height)
{
    return std::string(set.name) + " " + String(source.GetText()).ToUtf8() + " -> " +
           String(destination.GetText()).ToUtf8() + " flip " + String(ToText(flip)).ToUtf8() + " rotate " +
           String(ToText(rotate)).ToUtf8() + " " + std::to_string(width) + "x" + std::to_string(height);
}

// Visits sets by index from 0 to count - 1; the order matters, since the portable set comes first
// and the selected set last.
template <class Fn>
void ForEachKernelSet(Fn fn)
{
    for (size_t i = 0; i < Kernels::AvailableKernelSetCount(); ++i)
        fn(Kernels::AvailableKernelSet(i));
}

} // namespace

// The plain C++ set is always among the sets, so the tests that run on every
// set check it too where conversions use a vector set; conversions use the
// widest set, listed last.
TEST(PixelConversion, PortableKernelSetIsAlwaysAvailable)
{
    std::vector<std::string> names;
    ForEachKernelSet([&](const Kernels::KernelSet& set) { names.emplace_back(set.name); });
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "portable");
    EXPECT_EQ(names.back(), Kernels::SelectedKernels().name);
    std::vector<std::string> unique = names;
    std::sort(unique.begin(), unique.end());
    // After sorting, std::unique returns end only when no two names are equal, so every set name
    // is distinct.
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

// CI runs this suite again with the variable set; without this check a
// variable that nobody reads would test the vector sets twice.
TEST(PixelConversion, EnvironmentConfinesAProcessToThePortableSet)
{
    const char* value = std::getenv(Kernels::KernelSetVariable);
    // Skips unless the variable is exactly "portable", so normal runs report a skip rather than a
    // pass.
    if (value == nullptr || std::string(value) != "portable")
        GTEST_SKIP() << Kernels::KernelSetVariable << " is not \"portable\" in this run";
    EXPECT_EQ(Kernels::AvailableKernelSetCount(), 1u);
    EXPECT_EQ(std::string(Kernels::SelectedKernels().name), "portable");
}

// Every source, destination, flip and rotation, on odd sizes and sizes that
// cross the kernels' vector, chunk and tile boundaries, with padded (Bitmap)
// and unpadded (Raw) destination rows.
TEST(PixelConversion, EveryCombinationMatchesTheReference)
{
    struct Size {
        uint64_t width, height;
        ImageFormat format;
    };
    // The sizes include 1x1, small odd sizes, a row of 301 pixels and a 64x32 block, mixing padded
    // Bitmap and unpadded Raw destinations.
    const Size sizes[] = {{1, 1, ImageFormat::Bitmap}, {7, 5, ImageFormat::Bitmap}, {67, 19, ImageFormat::Raw},
                          {301, 17, ImageFormat::Bitmap}, {64, 32, ImageFormat::Raw}};
    ForEachKernelSet([&](const Kernels::KernelSet& set) {
        for (const Size& size : sizes)
            for (ColorCoding::Id sourceId : kSources) {
                // Seeding from width and source id gives each size and coding its own reproducible
                // frame.
                const Frame frame(size.width, size.height, sourceId, static_cast<uint32_t>(size.width * 31 + sourceId));
                for (ColorCoding::Id destinationId : kDestinations)
                    for (FlipMode flip : kFlips)
                        for (RotateMode rotate : kRotations) {
                            Target target(frame.view.Descriptor, rotate, destinationId, size.format);
                            // The expected image starts as a copy of the marked target, so bytes
                            // the reference leaves alone stay 0xCD; the padding is then zeroed as
                            // the kernels are expected to do.
                            std::vector<uint8_t> expected = target.bytes;
                            Ref::Convert(frame.view, expected, target.descriptor, 0, size.height, flip, rotate);
                            Ref::ZeroPadding(expected, target.descriptor);
                            Kernels::ConvertImageWith(set, frame.view, target.View(), 0, size.height, flip, rotate);
                            // ASSERT stops at the first mismatch, and the description names the
                            // set, codings, orientation and size.
                            ASSERT_EQ(target.bytes, expected)
                                << Describe(set, sourceId, destinationId, flip, rotate, size.width, size.height);
                        }
            }
    });
}

// The sixteen (flip, rotate) keys against the destination positions worked
// out by hand for each of the eight geometric cases.
TEST(PixelConversion, SixteenOrientationKeys)
{
    // A 5x3 frame is not square, so mixing up the swapped axes of a quarter turn moves pixels
    // visibly.
    constexpr uint64_t W = 5, H = 3;
    struct Case {
        FlipMode flip;
        RotateMode rotate;
        // x', y' of source pixel (x, y)
        uint64_t (*column)(uint64_t x, uint64_t y);
        uint64_t (*row)(uint64_t x, uint64_t y);
    };
    auto x = [](uint64_t x, uint64_t) { return x; };
    auto y = [](uint64_t, uint64_t y) { return y; };
    auto wx = [](uint64_t x, uint64_t) { return W - 1 - x; };
    auto hy = [](uint64_t, uint64_t y) { return H - 1 - y; };
    // Each geometric result appears under two keys; for example, Diagonal with R180 maps every
    // pixel to itself, like None with None.
    const Case cases[] = {
        {FlipMode::None, RotateMode::None, x, y},         {FlipMode::Diagonal, RotateMode::R180, x, y},
        {FlipMode::Horizontal, RotateMode::None, wx, y},  {FlipMode::Vertical, RotateMode::R180, wx, y},
        {FlipMode::Vertical, RotateMode::None, x, hy},    {FlipMode::Horizontal, RotateMode::R180, x, hy},
        {FlipMode::None, RotateMode::R180, wx, hy},       {FlipMode::Diagonal, RotateMode::None, wx, hy},
        {FlipMode::None, RotateMode::R90, y, wx},         {FlipMode::Diagonal, RotateMode::R270, y, wx},
        {FlipMode::None, RotateMode::R270, hy, x},        {FlipMode::Diagonal, RotateMode::R90, hy, x},
        {FlipMode::Horizontal, RotateMode::R90, y, x},    {FlipMode::Vertical, RotateMode::R270, y, x},
        {FlipMode::Horizontal, RotateMode::R270, hy, wx}, {FlipMode::Vertical, RotateMode::R90, hy, wx},
    };
    Frame frame(W, H, ColorCoding::Mono8, 0);
    for (uint64_t i = 0; i < W * H; ++i)
        frame.bytes[i] = static_cast<uint8_t>(i + 1);
    ForEachKernelSet([&](const Kernels::KernelSet& set) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Describe(set, ColorCoding::Mono8, ColorCoding::Mono8, c.flip, c.rotate, W, H));
            Target target(frame.view.Descriptor, c.rotate, ColorCoding::Mono8, ImageFormat::Raw);
            Kernels::ConvertImageWith(set, frame.view, target.View(), 0, H, c.flip, c.rotate);
            for (uint64_t sy = 0; sy < H; ++sy)
                for (uint64_t sx = 0; sx < W; ++sx)
                    EXPECT_EQ(target.bytes[c.row(sx, sy) * target.descriptor.Stride + c.column(sx, sy)],
                              frame.bytes[sy * W + sx])
                        << "source pixel " << sx << "," << sy;
        }
    });
}

// Converting a frame in random slices gives the bytes of one whole
// conversion, and each slice writes only the destination pixels of its lines
// (and the row padding, once, when rows span every slice).
TEST(PixelConversion, RandomSlicesEqualTheWholeFrame)
{
    // A fixed seed makes the sizes and slice lengths the same on every run.
    std::mt19937 random(7);
    const ColorCoding::Id pairs[][2] = {{ColorCoding::YUV422, ColorCoding::BGRA32},
                                        {ColorCoding::RGB24, ColorCoding::Mono8},
                                        {ColorCoding::Mono8, ColorCoding::Mono8},
                                        {ColorCoding::Mono16, ColorCoding::RGB24Planar},
                                        {ColorCoding::Float32, ColorCoding::BGR24}};
    ForEachKernelSet([&](const Kernels::KernelSet& set) {
        for (const auto& pair : pairs)
            for (FlipMode flip : kFlips)
                for (RotateMode rotate : kRotations) {
                    // Widths range from 37 to 126 and heights from 20 to 79.
                    const uint64_t width = 37 + random() % 90, height = 20 + random() % 60;
                    const Frame frame(width, height, pair[0], static_cast<uint32_t>(random()));
                    Target whole(frame.view.Descriptor, rotate, pair[1], ImageFormat::Bitmap);
                    Kernels::ConvertImageWith(set, frame.view, whole.View(), 0, height, flip, rotate);

                    Target sliced(frame.view.Descriptor, rotate, pair[1], ImageFormat::Bitmap);
                    for (uint64_t first = 0; first < height;) {
                        // Slices are 1 to 23 lines long, with the last one clipped to the lines
                        // that remain.
                        const uint64_t count = std::min<uint64_t>(height - first, 1 + random() % 23);
                        // This slice alone, on the destination as it stands so far.
                        std::vector<uint8_t> expected = sliced.bytes;
                        Ref::Convert(frame.view, expected, sliced.descriptor, first, count, flip, rotate);
                        // For quarter turns, each source line becomes a destination column that
                        // crosses every row, so only the final slice pads the rows; otherwise each
                        // slice pads its own rows.
                        if (first + count == height || !(rotate == RotateMode::R90 || rotate == RotateMode::R270)) {
                            // Row padding: every row for quarter turns, the slice's rows otherwise.
                            std::vector<uint8_t> padded = expected;
                            Ref::ZeroPadding(padded, sliced.descriptor);
                            const ImageDescriptor& d = sliced.descriptor;
                            for (uint64_t i = 0; i < padded.size(); ++i) {
                                // Taking the row modulo Height maps the rows of every plane of a
                                // planar destination back to 0 to Height - 1.
                                const uint64_t row = (i / d.Stride) % d.Height;
                                const bool quarter = rotate == RotateMode::R90 || rotate == RotateMode::R270;
                                const Ref::Position a = Ref::Place(0, first, width, height, flip, rotate);
                                const Ref::Position b = Ref::Place(0, first + count - 1, width, height, flip, rotate);
                                const bool slicesRow = row >= std::min(a.y, b.y) && row <= std::max(a.y, b.y);
                                if (quarter || slicesRow)
                                    expected[i] = padded[i];
                            }
                        }
                        Kernels::ConvertImageWith(set, frame.view, sliced.View(), first, count, flip, rotate);
                        ASSERT_EQ(sliced.bytes, expected)
                            << Describe(set, pair[0], pair[1], flip, rotate, width, height) << " lines " << first
                            << "+" << count;
                        first += count;
                    }
                    // Once every slice has run, the result must equal the single whole-frame
                    // conversion.
                    ASSERT_EQ(sliced.bytes, whole.bytes) << Describe(set, pair[0], pair[1], flip, rotate, width, height);
                }
    });
}

// The YUV 4:2:2 formula on every (Y, U, V): one frame per U, one row per V,
// the pairs of a row holding Y = 0 ... 255.
TEST(PixelConversion, YuvToBgraOnEveryInput)
{
    // Each row holds 128 four-byte pairs (512 bytes), and each source row v becomes one
    // destination row of 1024 BGRA bytes.
    Frame frame(256, 256, ColorCoding::YUV422, 0);
    ForEachKernelSet([&](const Kernels::KernelSet& set) {
        Target target(frame.view.Descriptor, RotateMode::None, ColorCoding::BGRA32, ImageFormat::Raw);
        // Setting one frame per U gives 256 conversions per kernel set, covering every (Y, U, V)
        // combination.
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < 256; ++v)
                for (int pair = 0; pair < 128; ++pair) {
                    // Each pair is laid out as U, Y0, V, Y1, so a row carries every Y from 0 to
                    // 255 with one U and V.
                    uint8_t* p = frame.bytes.data() + v * 512 + pair * 4;
                    p[0] = static_cast<uint8_t>(u);
                    p[1] = static_cast<uint8_t>(2 * pair);
                    p[2] = static_cast<uint8_t>(v);
                    p[3] = static_cast<uint8_t>(2 * pair + 1);
                }
            Kernels::ConvertImageWith(set, frame.view, target.View(), 0, 256, FlipMode::None, RotateMode::None);
            for (int v = 0; v < 256; ++v)
                for (int y = 0; y < 256; ++y) {
                    const Ref::Pixel e = Ref::FromYuv(y, u, v);
                    const uint8_t* got = target.bytes.data() + v * 1024 + y * 4;
                    // Alpha must always be 255; FAIL stops at the first wrong pixel.
                    if (got[0] != e.b || got[1] != e.g || got[2] != e.r || got[3] != 255)
                        FAIL() << set.name << " Y " << y << " U " << u << " V " << v << ": got " << +got[0] << ","
                               << +got[1] << "," << +got[2] << "," << +got[3];
                }
        }
    });
}

// The luma formula on every (R, G, B), to Mono 8 bit and Mono 16 bit.
TEST(PixelConversion, RgbToMonoOnEveryInput)
{
    Frame frame(256, 256, ColorCoding::RGB24, 0);
    ForEachKernelSet([&](const Kernels::KernelSet& set) {
        Target mono8(frame.view.Descriptor, RotateMode::None, ColorCoding::Mono8, ImageFormat::Raw);
        Target mono16(frame.view.Descriptor, RotateMode::None, ColorCoding::Mono16, ImageFormat::Raw);
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    // Green selects the row and blue the column, so each conversion covers all
                    // green and blue values for one red.
                    uint8_t* p = frame.bytes.data() + (g * 256 + b) * 3;
                    p[0] = static_cast<uint8_t>(r);
                    p[1] = static_cast<uint8_t>(g);
                    p[2] = static_cast<uint8_t>(b);
                }
            Kernels::ConvertImageWith(set, frame.view, mono8.View(), 0, 256, FlipMode::None, RotateMode::None);
            Kernels::ConvertImageWith(set, frame.view, mono16.View(), 0, 256, FlipMode::None, RotateMode::None);
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    const Ref::Pixel e = Ref::FromRgb(r, g, b);
                    const size_t i = g * 256 + b;
                    // Mono 16 output is read little-endian, low byte first.
                    const int got16 = mono16.bytes[2 * i] | (mono16.bytes[2 * i + 1] << 8);
                    if (mono8.bytes[i] != e.mono8 || got16 != e.mono16)
                        FAIL() << set.name << " RGB " << r << "," << g << "," << b << ": got " << +mono8.bytes[i]
                               << " and " << got16;
                }
        }
    });
}

TEST(PixelConversion, KnownValues)
{
    // Converts a single Raw row through ConvertImage, so these values check the selected kernel
    // set.
    auto convertOne = [](ColorCoding::Id from, std::vector<uint8_t> pixels, uint64_t width, ColorCoding::Id to) {
        ConstImageView source;
        source.Descriptor.Init(width, 1, from, ImageFormat::Raw);
        source.Body = pixels.data();
        source.Size = pixels.size();
        ImageDescriptor d;
        d.Init(width, 1, to, ImageFormat::Raw);
        std::vector<uint8_t> out(d.BodySize);
        ConvertImage(source, {out.data(), out.size(), d}, 0, 1, FlipMode::None, RotateMode::None);
        return out;
    };
    using V = std::vector<uint8_t>;
    // Expected bytes are listed pixel by pixel in the destination's byte order.
    EXPECT_EQ(convertOne(ColorCoding::YUV422, {128, 0, 128, 255}, 2, ColorCoding::BGRA32),
              (V{0, 0, 0, 255, 255, 255, 255, 255}));
    EXPECT_EQ(convertOne(ColorCoding::YUV422, {128, 100, 128, 100}, 2, ColorCoding::BGR24), (V{100, 100, 100, 100, 100, 100}));
    EXPECT_EQ(convertOne(ColorCoding::YUV422, {255, 128, 128, 128}, 2, ColorCoding::RGB24), (V{128, 86, 255, 128, 86, 255}));
    EXPECT_EQ(convertOne(ColorCoding::YUV422, {0, 128, 255, 128}, 2, ColorCoding::ARGB32),
              (V{255, 255, 81, 0, 255, 255, 81, 0}));
    EXPECT_EQ(convertOne(ColorCoding::RGB24, {255, 0, 0, 255, 255, 255}, 2, ColorCoding::Mono8), (V{76, 255}));
    EXPECT_EQ(convertOne(ColorCoding::RGB24, {255, 0, 0, 255, 255, 255}, 2, ColorCoding::Mono16),
              (V{19646 & 0xFF, 19646 >> 8, 65408 & 0xFF, 65408 >> 8}));
    // The Mono 16 value 0x1234 is stored low byte first, and the Mono 8 result keeps its high
    // byte, 0x12.
    EXPECT_EQ(convertOne(ColorCoding::Mono16, {0x34, 0x12}, 1, ColorCoding::Mono8), (V{0x12}));
    EXPECT_EQ(convertOne(ColorCoding::Raw8, {200}, 1, ColorCoding::Mono16), (V{400 & 0xFF, 400 >> 8}));
    // The Y bytes at positions 1 and 3 (20 and 40) become the Mono 16 values, with high bytes of
    // zero.
    EXPECT_EQ(convertOne(ColorCoding::YUV422, {10, 20, 30, 40}, 2, ColorCoding::Mono16), (V{20, 0, 40, 0}));
}

TEST(PixelConversion, QuarterTurnOfAVgaFrame)
{
    Frame frame(640, 480, ColorCoding::Mono8, 3);
    Target target(frame.view.Descriptor, RotateMode::R90, ColorCoding::Mono8, ImageFormat::Bitmap);
    ASSERT_EQ(target.descriptor.Width, 480u);
    ASSERT_EQ(target.descriptor.Height, 640u);
    ConvertImage(frame.view, target.View(), 0, 480, FlipMode::None, RotateMode::R90);
    // Under R90, source pixel (0, 0) lands in the last destination row, column 0; the index uses
    // 480 as the row length.
    EXPECT_EQ(target.bytes[639 * 480 + 0], frame.bytes[0]);
    // Source pixel (639, 0), the end of the first row, lands at the start of the first destination
    // row.
    EXPECT_EQ(target.bytes[0 * 480 + 0], frame.bytes[639]);
}

// A coding without a conversion (Float 32 bit) clears the slice, so a reused
// destination never shows the previous frame.
TEST(PixelConversion, FloatSourceClearsItsSlice)
{
    Frame frame(9, 6, ColorCoding::Float32, 1);
    Target target(frame.view.Descriptor, RotateMode::None, ColorCoding::BGRA32, ImageFormat::Raw);
    ConvertImage(frame.view, target.View(), 2, 3, FlipMode::None, RotateMode::None);
    for (uint64_t i = 0; i < target.bytes.size(); ++i) {
        const uint64_t row = i / target.descriptor.Stride;
        // Rows inside the slice must be zeroed, and every other row must keep the marker.
        EXPECT_EQ(target.bytes[i], row >= 2 && row < 5 ? 0 : 0xCD) << "byte " << i;
    }
}

TEST(PixelConversion, Errors)
{
    const Frame mono(8, 4, ColorCoding::Mono8, 0);
    Target out(mono.view.Descriptor, RotateMode::None, ColorCoding::BGR24, ImageFormat::Bitmap);
    auto expectMessage = [](auto call, const wchar_t* message) {
        try {
            call();
            ADD_FAILURE() << "no error for " << String(message).ToUtf8();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.GetMessage(), message);
        }
    };

    ConstImageView bitmap = mono.view;
    bitmap.Descriptor.Format = ImageFormat::Bitmap;
    // Only Raw sources are accepted; the same call is checked once for the exception type and once
    // for its message.
    EXPECT_THROW(ConvertImage(bitmap, out.View(), 0, 4, FlipMode::None, RotateMode::None), InvalidOperationException);
    expectMessage([&] { ConvertImage(bitmap, out.View(), 0, 4, FlipMode::None, RotateMode::None); },
                  L"Unexpected input buffer format: Bitmap.");

    const Frame yuv444(8, 4, ColorCoding::YUV444, 0);
    expectMessage([&] { ConvertImage(yuv444.view, out.View(), 0, 4, FlipMode::None, RotateMode::None); },
                  L"Unsupported source color coding: YUV 4:4:4.");

    Target yuv(mono.view.Descriptor, RotateMode::None, ColorCoding::YUV422, ImageFormat::Raw);
    expectMessage([&] { ConvertImage(mono.view, yuv.View(), 0, 4, FlipMode::None, RotateMode::None); },
                  L"Unsupported destination color coding: YUV 4:2:2.");

    // 4 is outside the four flip modes, and 16 is outside the rotation ids.
    expectMessage([&] { ConvertImage(mono.view, out.View(), 0, 4, static_cast<FlipMode>(4), RotateMode::None); },
                  L"Invalid FlipMode id.");
    expectMessage([&] { ConvertImage(mono.view, out.View(), 0, 4, FlipMode::None, static_cast<RotateMode>(16)); },
                  L"Invalid RotateMode id.");

    EXPECT_THROW(ConvertImage(mono.view, out.View(), 3, 2, FlipMode::None, RotateMode::None), ArgumentOutOfRangeException);
    EXPECT_THROW(ConvertImage(mono.view, out.View(), 5, 0, FlipMode::None, RotateMode::None), ArgumentOutOfRangeException);

    // A destination that is not the rotated size, or too small for its rows.
    expectMessage([&] { ConvertImage(mono.view, out.View(), 0, 4, FlipMode::None, RotateMode::R90); },
                  L"Incompatibile destination buffer.");
    ImageView shortBody = out.View();
    // A body one byte shorter than BodySize cannot hold every row.
    shortBody.Size -= 1;
    expectMessage([&] { ConvertImage(mono.view, shortBody, 0, 4, FlipMode::None, RotateMode::None); },
                  L"Incompatibile destination buffer.");
    ConstImageView shortSource = mono.view;
    shortSource.Size -= 1;
    // A source body one byte too short is refused with ArgumentException.
    EXPECT_THROW(ConvertImage(shortSource, out.View(), 0, 4, FlipMode::None, RotateMode::None), ArgumentException);

    // A planar destination whose three planes of rows wrap around 64 bits to
    // a few bytes: the source (Float 32 bit, never read) does not stop it.
    ConstImageView floats = mono.view;
    floats.Descriptor.ColorCoding = ColorCoding::Float32;
    // 0x5555555555555556 times 3 wraps to 2 in 64 bits, so a size computed from three planes of
    // rows would look tiny.
    floats.Descriptor.Height = 0x5555555555555556u; // x 3 wraps to 2
    floats.Descriptor.Stride = 0;
    std::vector<uint8_t> planes(16, 0xCD);
    ImageDescriptor planar;
    planar.ColorCoding = ColorCoding::RGB24Planar;
    planar.Width = 8;
    planar.Height = floats.Descriptor.Height;
    planar.Stride = 8;
    const ImageView wrapped{planes.data(), planes.size(), planar};
    expectMessage([&] { ConvertImage(floats, wrapped, 1000, 1, FlipMode::None, RotateMode::None); },
                  L"Incompatibile destination buffer.");
    // The refused call must leave all 16 bytes at the marker.
    EXPECT_EQ(planes, std::vector<uint8_t>(16, 0xCD));

    // Nothing was written by any refused call.
    for (uint8_t b : out.bytes)
        ASSERT_EQ(b, 0xCD);
}

// A source layout that does not hold its rows is refused before any kernel
// runs, whatever the coding and orientation: Float 32 bit too, whose pixels
// are never read but whose rows a quarter turn still walks.
TEST(PixelConversion, SourceLayoutsThatDoNotHoldTheirRowsAreRefused)
{
    constexpr uint64_t W = 8, H = 4;
    // 2^62 times the height of 4 wraps to 0 in 64 bits.
    constexpr uint64_t kWrapsTimesHeight = uint64_t{1} << 62; // x 4 wraps to 0
    struct Case {
        const char* what;
        ColorCoding::Id coding;
        uint64_t stride;
        uint64_t size;
        FlipMode flip;
        RotateMode rotate;
    };
    // Rows need 8 bytes for Mono 8, 24 for RGB24, 16 for YUV 4:2:2 and 32 for Float 32, so each
    // stride or size here falls short or wraps.
    const Case cases[] = {
        {"stride below the row", ColorCoding::Mono8, W - 1, W * H, FlipMode::None, RotateMode::None},
        {"stride below the row of 3-byte pixels", ColorCoding::RGB24, W, 96, FlipMode::None, RotateMode::R90},
        {"Float stride below its row", ColorCoding::Float32, W, 128, FlipMode::None, RotateMode::None},
        {"Float stride below its row, turned", ColorCoding::Float32, W, 128, FlipMode::Vertical, RotateMode::R90},
        {"Float stride 0, turned", ColorCoding::Float32, 0, 128, FlipMode::None, RotateMode::R270},
        {"stride x height wraps", ColorCoding::Mono16, kWrapsTimesHeight, 64, FlipMode::None, RotateMode::R270},
        {"Float stride x height wraps, turned", ColorCoding::Float32, kWrapsTimesHeight, 128, FlipMode::Horizontal,
         RotateMode::R90},
        {"Float stride x height wraps", ColorCoding::Float32, kWrapsTimesHeight, 128, FlipMode::None,
         RotateMode::R180},
        {"body shorter than its rows", ColorCoding::YUV422, 2 * W, 2 * W * H - 1, FlipMode::None, RotateMode::None},
        {"Float body shorter than its rows, turned", ColorCoding::Float32, 4 * W, 4 * W * H - 1, FlipMode::None,
         RotateMode::R90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame(W, H, c.coding, 0);
        // Stride and size are overridden after Init, so the layout no longer holds its rows.
        frame.view.Descriptor.Stride = c.stride;
        frame.view.Size = c.size;
        for (ColorCoding::Id destinationId : {ColorCoding::Mono8, ColorCoding::BGRA32}) {
            Target target(frame.view.Descriptor, c.rotate, destinationId, ImageFormat::Raw);
            ForEachKernelSet([&](const Kernels::KernelSet& set) {
                EXPECT_THROW(Kernels::ConvertImageWith(set, frame.view, target.View(), 0, H, c.flip, c.rotate),
                             ArgumentException)
                    << set.name;
            });
            EXPECT_THROW(ConvertImage(frame.view, target.View(), 1, 2, c.flip, c.rotate), ArgumentException);
            // No refused call may have written a byte of the destination.
            EXPECT_EQ(target.bytes, std::vector<uint8_t>(target.bytes.size(), 0xCD)) << "destination written";
        }
    }
}

TEST(CopyConvert, FlipsAndTurnsMonoAndBgrFrames)
{
    for (ColorCoding::Id coding : {ColorCoding::Mono8, ColorCoding::BGR24}) {
        // A converted (Bitmap) frame with padded rows.
        Frame raw(13, 7, coding == ColorCoding::Mono8 ? ColorCoding::Mono8 : ColorCoding::RGB24, 5);
        Target converted(raw.view.Descriptor, RotateMode::None, coding, ImageFormat::Bitmap);
        // A whole converted Bitmap frame with padded rows is the source for the copy paths.
        ConvertImage(raw.view, converted.View(), 0, 7, FlipMode::None, RotateMode::None);
        const ConstImageView source{converted.bytes.data(), converted.bytes.size(), converted.descriptor};

        for (FlipMode flip : kFlips) {
            Target viaCopy(raw.view.Descriptor, RotateMode::None, coding, ImageFormat::Bitmap);
            // CopyConvertImage flips and CopyConvertImageRegion rotates a converted frame; each
            // result must match a direct conversion from the raw source.
            CopyConvertImage(source, viaCopy.View(), flip);
            Target direct(raw.view.Descriptor, RotateMode::None, coding, ImageFormat::Bitmap);
            ConvertImage(raw.view, direct.View(), 0, 7, flip, RotateMode::None);
            EXPECT_EQ(viaCopy.bytes, direct.bytes) << "flip " << String(ToText(flip)).ToUtf8();
        }
        for (RotateMode rotate : kRotations) {
            Target viaCopy(raw.view.Descriptor, rotate, coding, ImageFormat::Bitmap);
            CopyConvertImageRegion(source, viaCopy.View(), rotate);
            Target direct(raw.view.Descriptor, rotate, coding, ImageFormat::Bitmap);
            ConvertImage(raw.view, direct.View(), 0, 7, FlipMode::None, rotate);
            EXPECT_EQ(viaCopy.bytes, direct.bytes) << "rotate " << String(ToText(rotate)).ToUtf8();
        }
    }
}

TEST(CopyConvert, Errors)
{
    const Frame mono(8, 4, ColorCoding::Mono8, 0);
    Target bgr(mono.view.Descriptor, RotateMode::None, ColorCoding::BGR24, ImageFormat::Bitmap);
    Target turned(mono.view.Descriptor, RotateMode::R90, ColorCoding::Mono8, ImageFormat::Bitmap);
    try {
        // Copy conversion does not change coding, so a Mono 8 source into a BGR 24 destination is
        // refused.
        CopyConvertImage(mono.view, bgr.View(), FlipMode::None);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetMessage(), L"Incompatibile destination buffer.");
    }
    try {
        // The destination is laid out for R90, but the call asks for R180.
        CopyConvertImageRegion(mono.view, turned.View(), RotateMode::R180);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetMessage(), L"Incompatibile destination buffer.");
    }
    const Frame rgb(8, 4, ColorCoding::RGB24, 0);
    Target rgbOut(rgb.view.Descriptor, RotateMode::None, ColorCoding::RGB24, ImageFormat::Raw);
    try {
        // An RGB 24 source is refused, as the message shows.
        CopyConvertImage(rgb.view, rgbOut.View(), FlipMode::None);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetMessage(), L"Unsupported source color coding: RGB 24 bit.");
    }
}
