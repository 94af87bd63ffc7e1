/*
 * Checks the paint primitives on Surface targets: StretchDib's nearest-neighbour scaling from DIBs
 * of 8, 24 and 32 bits in both row orders, ReadDib's reading and refusals of BITMAPINFOHEADER
 * bytes, TransparentBlit's colour key and Blit's unscaled copy. Every target starts filled with
 * kUntouched, and ExpectPainted compares each pixel with an expected colour inside the clipped
 * destination and with kUntouched outside it, so any stray write shows. TestDib supplies the
 * source pixels, and its Expected gives the colour each source pixel should paint.
 */
#include "TestImage.h"
#include "imaging/BmpHeader.h"
#include "imaging/ImageDescriptor.h"
#include "platform/paint/Dib.h"
#include "platform/paint/Primitives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace CVynUSB3::Platform;
using PaintTest::PatternColor;
using PaintTest::TestDib;

namespace {

// Fill of every target before painting; a pixel still at this value counts as not drawn.
constexpr Color kUntouched = 0x00123456;

// Every pixel of the target: inside `area` as `expected` says, elsewhere untouched.
void ExpectPainted(const Surface& target, const Rect& area, const std::function<Color(int32_t, int32_t)>& expected)
{
    // Reporting stops after five wrong pixels so a broken case does not flood the output; both
    // loops end once faults reaches 5.
    int faults = 0;
    for (int32_t y = 0; y < target.Height() && faults < 5; ++y)
        for (int32_t x = 0; x < target.Width() && faults < 5; ++x) {
            // An empty area such as Rect{} makes inside false everywhere, so expected is never
            // called and may be null.
            const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
            const Color want = inside ? expected(x, y) : kUntouched;
            if (target.At(x, y) != want) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << target.At(x, y) << " instead of "
                              << want;
                ++faults;
            }
        }
}

// Rectangles are Left, Top, Right, Bottom; the destination may reach past the target, which the
// test clips before checking.
struct StretchCase {
    const char* name;
    int32_t sourceWidth, sourceHeight;
    Rect sourceRect;
    Rect destination;
    int32_t targetWidth, targetHeight;
    // The source pixel (from the top) that target pixel (x, y) shows.
    std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> from;
};

// Worked numbers: in "halved", target (1, 2) is the destination's first pixel and shows source (0,
// 0), and target (2, 2) shows (2, 0). In "uneven, clipped", target x 0 lies two columns into the
// 7-wide destination, so it shows source column 2 x 10 / 7 = 2, and x 3 shows 5 x 10 / 7 = 7.
const StretchCase kStretchCases[] = {
    {"same size, offset", 37, 23, {0, 0, 37, 23}, Rect::FromSize(5, 4, 37, 23), 60, 40,
     [](int32_t x, int32_t y) { return std::pair{x - 5, y - 4}; }},
    {"halved", 40, 30, {0, 0, 40, 30}, Rect::FromSize(1, 2, 20, 15), 30, 20,
     [](int32_t x, int32_t y) { return std::pair{2 * (x - 1), 2 * (y - 2)}; }},
    {"tripled", 10, 7, {0, 0, 10, 7}, Rect::FromSize(0, 0, 30, 21), 32, 24,
     [](int32_t x, int32_t y) { return std::pair{x / 3, y / 3}; }},
    {"part of the source", 20, 20, {4, 2, 14, 12}, Rect::FromSize(3, 3, 10, 10), 16, 16,
     [](int32_t x, int32_t y) { return std::pair{x - 3 + 4, y - 3 + 2}; }},
    {"clipped at the top left", 20, 15, {0, 0, 20, 15}, Rect::FromSize(-3, -2, 20, 15), 10, 8,
     [](int32_t x, int32_t y) { return std::pair{x + 3, y + 2}; }},
    // Uneven ratios: column x takes floor(x x source / destination), the
    // rule of OpenCV's nearest-neighbour resize.
    {"uneven, clipped", 10, 10, {0, 0, 10, 10}, Rect::FromSize(-2, -1, 7, 13), 4, 9,
     [](int32_t x, int32_t y) { return std::pair{(x + 2) * 10 / 7, (y + 1) * 10 / 13}; }},
    // Columns one to one while rows are scaled; a row of one pixel.
    {"same width, rows halved, clipped on both sides", 20, 20, {2, 0, 18, 20}, Rect::FromSize(-3, 1, 16, 10), 10, 12,
     [](int32_t x, int32_t y) { return std::pair{x + 3 + 2, 2 * (y - 1)}; }},
    {"one column, rows doubled", 1, 5, {0, 0, 1, 5}, Rect::FromSize(2, 1, 1, 10), 4, 12,
     [](int32_t x, int32_t y) { return std::pair{x - 2, (y - 1) / 2}; }},
    {"clipped at the bottom right", 20, 15, {0, 0, 20, 15}, Rect::FromSize(4, 5, 40, 30), 12, 9,
     [](int32_t x, int32_t y) { return std::pair{(x - 4) / 2, (y - 5) / 2}; }},
};

// Nine cases, each for 8-bit palette, 8-bit grey, 24 and 32-bit DIBs, bottom up and top down: 72
// runs, each expected to paint exactly the destination cut to the target.
TEST(StretchDib, NearestNeighbourUprightForEveryDepthAndRowOrder)
{
    for (const StretchCase& c : kStretchCases)
        for (const auto& [bitCount, grey] : {std::pair<uint16_t, bool>{8, false}, {8, true}, {24, false}, {32, false}})
            for (const bool bottomUp : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bitCount) + " bit" + (grey ? " grey" : "") +
                             (bottomUp ? ", bottom up" : ", top down"));
                const TestDib dib(c.sourceWidth, c.sourceHeight, bitCount, bottomUp, grey);
                Surface target(c.targetWidth, c.targetHeight, kUntouched);
                StretchDib(target, c.destination, dib.View(), c.sourceRect);
                ExpectPainted(target, Intersect(c.destination, target.Bounds()), [&](int32_t x, int32_t y) {
                    const auto [sx, sy] = c.from(x, y);
                    return dib.Expected(sx, sy);
                });
            }
}

// Each pair is source then destination; a source reaching past the DIB on any side, such as width
// 9 on an 8-wide DIB or Top -1, draws nothing at all rather than a clipped part.
TEST(StretchDib, DrawsNothingForEmptyOrOutsideRectangles)
{
    const TestDib dib(8, 8, 24, true);
    const Rect cases[][2] = {
        {{0, 0, 8, 8}, {0, 0, 0, 5}},    // empty destination
        {{0, 0, 0, 8}, {0, 0, 5, 5}},    // empty source
        {{0, 0, 9, 8}, {0, 0, 5, 5}},    // source wider than the DIB
        {{0, -1, 8, 8}, {0, 0, 5, 5}},   // source above the DIB
        {{0, 0, 8, 8}, {10, 10, 15, 15}} // destination beside the target
    };
    for (const auto& [source, destination] : cases) {
        Surface target(10, 10, kUntouched);
        StretchDib(target, destination, dib.View(), source);
        ExpectPainted(target, Rect{}, nullptr);
    }
}

// The expected index (x + 3y) & 0xFF mirrors TestDib's 8-bit pattern: with the palette cut to 5
// entries, pixel (2, 1) has index 5 and must paint 0, while (4, 0) with index 4 keeps its palette
// colour.
TEST(StretchDib, IndexesPastAShortPalettePaintBlack)
{
    const TestDib full(16, 2, 8, false);
    Dib dib = full.View();
    dib.PaletteEntries = 5;
    Surface target(16, 2, kUntouched);
    StretchDib(target, target.Bounds(), dib, Rect{0, 0, 16, 2});
    ExpectPainted(target, target.Bounds(), [&](int32_t x, int32_t y) {
        const int32_t index = (x + 3 * y) & 0xFF;
        return index < 5 ? full.Expected(x, y) : Color{0};
    });
}

// The headers our frames carry (imaging's BMP header) read as DIBs.
TEST(ReadDib, ReadsTheHeadersOfConvertedFrames)
{
    struct Case {
        CVynUSB3::ColorCoding coding;
        CVynUSB3::LineOrder order;
        uint16_t bitCount;
        int32_t height;
        uint32_t paletteEntries;
    };
    const Case cases[] = {
        {CVynUSB3::ColorCoding::Mono8, CVynUSB3::LineOrder::BottomToTop, 8, 3, 256},
        {CVynUSB3::ColorCoding::BGR24, CVynUSB3::LineOrder::TopToBottom, 24, -3, 0},
        {CVynUSB3::ColorCoding::BGRA32, CVynUSB3::LineOrder::BottomToTop, 32, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        CVynUSB3::ImageDescriptor descriptor;
        descriptor.Init(5, 3, c.coding, CVynUSB3::ImageFormat::Bitmap);
        descriptor.BitmapLineOrder = c.order;
        const CVynUSB3::Array<uint8_t> header = CVynUSB3::BuildBmpHeader(descriptor);
        const std::vector<uint8_t> body(descriptor.BodySize);
        Dib dib;
        // BuildBmpHeader yields a 14-byte file header and then the info header and palette, so
        // skipping 14 bytes hands ReadDib what it reads. Mono8 brings a 256-entry palette, BGR24
        // and BGRA32 none, and top-to-bottom order shows as height -3.
        ASSERT_TRUE(ReadDib({header.Data() + 14, header.Count() - 14}, body, dib));
        EXPECT_EQ(dib.Width, 5);
        EXPECT_EQ(dib.Height, c.height);
        EXPECT_EQ(dib.BitCount, c.bitCount);
        EXPECT_EQ(dib.PaletteEntries, c.paletteEntries);
        // Stride times the three rows must equal BodySize, so ReadDib's row padding matches the
        // one imaging lays out.
        EXPECT_EQ(dib.Stride() * 3, descriptor.BodySize);
        // The Dib points into the given body instead of holding a copy.
        EXPECT_EQ(dib.Bits, body.data());
    }
}

TEST(ReadDib, RefusesWhatItCannotPaintAndWhatIsTooShort)
{
    // A 4 x 2 8-bit header with a full palette, then one field changed per case.
    auto header = [](std::function<void(std::vector<uint8_t>&)> change) {
        // A 40-byte info header then 256 four-byte palette entries, zero except the fields put
        // below; 4 pixels at 8 bits make 4-byte rows, so 2 rows need 8 bytes of bits.
        std::vector<uint8_t> info(40 + 4 * 256, 0);
        // Stores v little-endian, as BMP fields are laid out.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                info[at + i] = uint8_t(v >> (8 * i));
        };
        put32(0, 40);
        put32(4, 4);
        put32(8, 2);
        info[12] = 1;  // planes
        info[14] = 8;  // bit count
        change(info);
        return info;
    };
    const std::vector<uint8_t> bits(8);
    Dib dib;
    ASSERT_TRUE(ReadDib(header([](auto&) {}), bits, dib));

    // Each case breaks one rule: 39 bytes of info, a palette one entry short of 256, 7 bytes of
    // bits where 8 are needed, 16 bits (given 16 bytes, so only the depth fails), compression 1,
    // three planes, a width made negative by the top bit of its last byte, and a header size of
    // 0x1028 reaching past the 1064 bytes given.
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        size_t bitsSize;
    } cases[] = {
        {"short info", [](auto& info) { info.resize(39); }, 8},
        {"short palette", [](auto& info) { info.resize(40 + 4 * 255); }, 8},
        {"short bits", [](auto&) {}, 7},
        {"16 bit", [](auto& info) { info[14] = 16; }, 16},
        {"compressed", [](auto& info) { info[16] = 1; }, 8},
        {"three planes", [](auto& info) { info[12] = 3; }, 8},
        {"negative width", [](auto& info) { info[7] = 0x80; }, 8},
        {"header size past the info", [](auto& info) { info[1] = 0x10; }, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> shortBits(c.bitsSize);
        Dib untouched;
        EXPECT_FALSE(ReadDib(header(c.change), shortBits, untouched));
        // A refused read must leave the Dib's Bits null.
        EXPECT_EQ(untouched.Bits, nullptr);
    }
}

TEST(TransparentBlit, KeepsTheTargetWhereTheSourceIsMagentaAndScales)
{
    // A 4 x 4 checker of magenta and pattern colours; one magenta pixel
    // carries a fourth byte, which the key ignores.
    Surface overlay(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            overlay.Set(x, y, (x + y) % 2 == 0 ? kMagenta : PatternColor(x, y));
    overlay.Set(2, 2, 0xFF000000 | kMagenta);

    // The 4 x 4 overlay goes into an 8 x 8 destination, so each source pixel covers a 2 x 2 block,
    // and where sx + sy is even the target keeps kUntouched; the second destination starts at x -2
    // and is clipped on the left.
    for (const Rect destination : {Rect::FromSize(1, 1, 8, 8), Rect::FromSize(-2, 3, 8, 8)}) {
        Surface target(10, 10, kUntouched);
        TransparentBlit(target, destination, overlay, overlay.Bounds(), kMagenta);
        ExpectPainted(target, Intersect(destination, target.Bounds()), [&](int32_t x, int32_t y) {
            const int32_t sx = (x - destination.Left) / 2;
            const int32_t sy = (y - destination.Top) / 2;
            return (sx + sy) % 2 == 0 ? kUntouched : PatternColor(sx, sy);
        });
    }
}

TEST(Blit, CopiesUnscaledWithBothRectanglesClipped)
{
    Surface source(6, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            source.Set(x, y, PatternColor(x, y));
    const struct {
        int32_t x, y;
        Rect sourceRect;
    } cases[] = {
        {2, 1, {0, 0, 6, 5}},    // inside
        {-3, -2, {0, 0, 6, 5}},  // off the top left
        {5, 4, {0, 0, 6, 5}},    // off the bottom right
        {1, 1, {2, 1, 5, 3}},    // part of the source
        {0, 0, {-2, -1, 9, 9}},  // source rectangle larger than the source
        {20, 20, {0, 0, 6, 5}},  // beside the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Surface target(8, 7, kUntouched);
        // Blit puts sourceRect's top-left at (x, y) and copies one to one; the check maps every
        // target pixel back into source coordinates.
        Blit(target, c.x, c.y, source, c.sourceRect);
        // A target pixel shows the source pixel it lies on, when that one is
        // in both the source rectangle and the source.
        for (int32_t y = 0; y < target.Height(); ++y)
            for (int32_t x = 0; x < target.Width(); ++x) {
                const int32_t sx = x - c.x + c.sourceRect.Left;
                const int32_t sy = y - c.y + c.sourceRect.Top;
                // For the case {0, 0, {-2, -1, 9, 9}}, target (0, 0) maps to source (-2, -1),
                // outside the 6 x 5 source, so it stays untouched, while target (2, 1) shows
                // source (0, 0).
                const bool shown = sx >= std::max(c.sourceRect.Left, 0) && sx < std::min(c.sourceRect.Right, 6) &&
                                   sy >= std::max(c.sourceRect.Top, 0) && sy < std::min(c.sourceRect.Bottom, 5);
                ASSERT_EQ(target.At(x, y), shown ? PatternColor(sx, sy) : kUntouched) << x << ", " << y;
            }
    }
}

} // namespace
