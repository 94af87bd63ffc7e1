// The picture the simulated camera shows, read back from the bytes it sends
// and compared with the picture as described: colour bars, a ramp, the
// orientation marker and the frame number. The expected colours are written
// out here, not taken from the code that draws them.

#include "PatternBytes.h"

#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace CVynUSB3::Sim;
using PatternBytes::Colour;

namespace {

constexpr Colour Bars[8] = {{191, 191, 191}, {191, 191, 16}, {16, 191, 191}, {16, 191, 16},
                            {191, 16, 191},  {191, 16, 16},  {16, 16, 191},  {16, 16, 16}};
constexpr Colour Black{16, 16, 16};
constexpr Colour Red{235, 16, 16};

int Luma(Colour c)
{
    return (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
}

struct Frame {
    StreamSettings settings;
    std::vector<uint8_t> image;

    Frame(uint8_t coding, uint32_t width, uint32_t height, uint32_t frame, uint8_t flip = 0,
          ColorFilter filter = ColorFilter::RGGB)
    {
        settings.width = width;
        settings.height = height;
        settings.colorCoding = coding;
        settings.flip = flip;
        settings.colorFilter = filter;
        image = TestPattern::RenderImage(settings, 0, frame);
    }

    Colour At(uint32_t x, uint32_t y) const { return PatternBytes::ColourAt(settings, image, x, y); }

    // Whether output pixel (x, y) shows `want` within `tolerance` levels: a
    // grey of its luma for monochrome codings, its filter colour for raw
    // ones (RGGB: red at even columns of even rows, blue at odd of odd).
    ::testing::AssertionResult Shows(uint32_t x, uint32_t y, Colour want, int tolerance) const
    {
        const Colour seen = At(x, y);
        Colour expected = want;
        if (PatternBytes::IsRaw(settings.colorCoding)) {
            const uint32_t sx = (settings.flip & 1) != 0 ? settings.width - 1 - x : x;
            const uint32_t sy = (settings.flip & 2) != 0 ? settings.height - 1 - y : y;
            const int v = sy % 2 == 0 ? (sx % 2 == 0 ? want.r : want.g) : (sx % 2 == 0 ? want.g : want.b);
            expected = {v, v, v};
        } else if (!PatternBytes::IsColour(settings.colorCoding)) {
            expected = {Luma(want), Luma(want), Luma(want)};
        }
        if (std::abs(seen.r - expected.r) <= tolerance && std::abs(seen.g - expected.g) <= tolerance &&
            std::abs(seen.b - expected.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << x << "," << y << ") shows (" << seen.r << "," << seen.g << ","
                                             << seen.b << "), expected (" << expected.r << "," << expected.g << ","
                                             << expected.b << ")";
    }
};

// The low bits the camera varies: 3 bits of the level; through the YUV
// conversion up to 7 x 113/64 more.
int ToleranceOf(uint8_t coding)
{
    return coding == StreamCoding::YUV411 || coding == StreamCoding::YUV422 || coding == StreamCoding::YUV444 ? 24
                                                                                                                : 7;
}

TEST(SimTestPicture, EveryCodingShowsTheBarsTheRampAndTheMarker)
{
    // 96 x 48: marker side 8, bars 12 pixels wide in rows 8..35, the ramp
    // in rows 36..47.
    for (uint8_t coding = 0; coding < StreamCoding::Count; ++coding) {
        SCOPED_TRACE(testing::Message() << "coding " << int(coding));
        const Frame f(coding, 96, 48, 3);
        const int tolerance = ToleranceOf(coding);
        for (uint32_t bar = 0; bar < 8; ++bar)
            for (uint32_t x : {bar * 12, bar * 12 + 5, bar * 12 + 11})
                for (uint32_t y : {8u, 20u, 35u})
                    EXPECT_TRUE(f.Shows(x, y, Bars[bar], tolerance)) << "bar " << bar;
        for (uint32_t x : {0u, 1u, 30u, 47u, 60u, 95u}) {
            const int level = 16 + static_cast<int>(x) * 224 / 95;
            for (uint32_t y : {36u, 47u})
                EXPECT_TRUE(f.Shows(x, y, {level, level, level}, tolerance)) << "ramp";
        }
        for (uint32_t y : {0u, 7u})
            for (uint32_t x : {0u, 7u}) {
                EXPECT_TRUE(f.Shows(x, y, Black, tolerance)) << "black square";
                EXPECT_TRUE(f.Shows(x + 8, y, Red, tolerance)) << "red square";
            }
        EXPECT_TRUE(f.Shows(16, 0, Bars[1], tolerance)) << "the bars beside the marker";
    }
}

TEST(SimTestPicture, TheLowBitsVaryAroundThePicture)
{
    const Frame f(StreamCoding::Mono8, 96, 48, 3);
    int lowest = 255, highest = 0;
    for (uint32_t x = 0; x < 12; ++x) {
        const int v = f.At(x, 20).r;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, 184); // white's luma 191, its low 3 bits varied
    EXPECT_LE(highest, 191);
    EXPECT_NE(lowest, highest);
}

TEST(SimTestPicture, TheFrameNumberIsDrawnInTheMarkersRows)
{
    // 640 x 480: S 80, font pixels of 8 x 8 from (200, 20).
    const Frame f(StreamCoding::RGB24, 640, 480, 42);
    auto black = [&](uint32_t fx, uint32_t fy) { // font pixel (fx, fy) of the number, both of its corners
        const uint32_t x = 200 + fx * 8, y = 20 + fy * 8;
        return f.Shows(x, y, Black, 7) && f.Shows(x + 7, y + 7, Black, 7);
    };
    // '4' is 00010 / 00110 / 01010 / 10010 / 11111 / 00010 / 00010.
    EXPECT_TRUE(black(3, 0));
    EXPECT_FALSE(black(2, 0));
    EXPECT_TRUE(black(0, 3));
    EXPECT_TRUE(black(0, 4) && black(4, 4));
    EXPECT_FALSE(black(0, 5));
    // '2' from font column 6: 01110 / 10001 / 00001 / 00010 / 00100 / 01000 / 11111.
    EXPECT_TRUE(black(7, 0) && black(9, 0));
    EXPECT_FALSE(black(6, 0));
    EXPECT_TRUE(black(6, 6) && black(10, 6));
    EXPECT_FALSE(black(11, 6)) << "nothing after the last digit";
    EXPECT_TRUE(f.Shows(300, 20, Bars[3], 7)) << "the bars around the digits";
    EXPECT_TRUE(f.Shows(200, 19, Bars[2], 7)) << "the row above the digits";

    // In a small frame, the digits are cut at the marker's last row: 64 x 16,
    // S 4, font pixels of 1 from (10, 1), font rows 0 to 2 only.
    const Frame small(StreamCoding::Mono8, 64, 16, 7); // '7': 11111 / 00001 / 00010
    for (uint32_t x = 10; x < 15; ++x)
        EXPECT_TRUE(small.Shows(x, 1, Black, 7)) << x;
    EXPECT_TRUE(small.Shows(14, 2, Black, 7));
    EXPECT_TRUE(small.Shows(10, 2, Bars[1], 7));
    EXPECT_TRUE(small.Shows(13, 3, Black, 7));
    EXPECT_TRUE(small.Shows(13, 4, Bars[1], 7)) << "below the marker's rows";
    const Frame other(StreamCoding::Mono8, 64, 16, 1); // '1': 00100 / 01100 / 00100
    EXPECT_TRUE(other.Shows(10, 1, Bars[1], 7));
    EXPECT_TRUE(other.Shows(12, 1, Black, 7));
}

TEST(SimTestPicture, TheCamerasFlipMovesTheMarker)
{
    struct Case {
        uint8_t flip;
        uint32_t blackX, redX, y; // a pixel of each square in output coordinates
    };
    // 96 x 48, S 8.
    const Case cases[] = {
        {0, 2, 10, 2},
        {1, 93, 85, 2},  // mirrored: top right, red left of black
        {2, 2, 10, 45},  // upside down: bottom left
        {3, 93, 85, 45}, // both
    };
    for (uint8_t coding : {StreamCoding::RGB24, StreamCoding::YUV422, StreamCoding::Raw8, StreamCoding::Mono12}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " flip " << int(c.flip));
            const Frame f(coding, 96, 48, 5, c.flip);
            const int tolerance = ToleranceOf(coding);
            EXPECT_TRUE(f.Shows(c.blackX, c.y, Black, tolerance));
            EXPECT_TRUE(f.Shows(c.redX, c.y, Red, tolerance));
            // The first bar beside the red square, and the ramp at the
            // bottom, rising the way the flip turns it.
            const bool mirrored = (c.flip & 1) != 0, upsideDown = (c.flip & 2) != 0;
            EXPECT_TRUE(f.Shows(mirrored ? 95 - 20 : 20, upsideDown ? 47 - 20 : 20, Bars[1], tolerance));
            EXPECT_TRUE(f.Shows(mirrored ? 95 : 0, upsideDown ? 0 : 47, {16, 16, 16}, tolerance));
            EXPECT_TRUE(f.Shows(mirrored ? 0 : 95, upsideDown ? 0 : 47, {240, 240, 240}, tolerance));
        }
    }
}

TEST(SimTestPicture, RawCodingsFollowTheColourFilter)
{
    // The red bar (191, 16, 16) at x 60..71, row 20 (even) and 21 (odd).
    struct Case {
        ColorFilter filter;
        int evenRow[2]; // at an even and an odd column
        int oddRow[2];
    };
    const Case cases[] = {
        {ColorFilter::RGGB, {191, 16}, {16, 16}},
        {ColorFilter::GRBG, {16, 191}, {16, 16}},
        {ColorFilter::GBRG, {16, 16}, {191, 16}},
        {ColorFilter::BGGR, {16, 16}, {16, 191}},
    };
    for (const Case& c : cases) {
        const Frame f(StreamCoding::Raw8, 96, 48, 0, 0, c.filter);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(f.At(62 + i, 20).r, c.evenRow[i], 7) << int(c.filter);
            EXPECT_NEAR(f.At(62 + i, 21).r, c.oddRow[i], 7) << int(c.filter);
        }
    }
}

} // namespace
