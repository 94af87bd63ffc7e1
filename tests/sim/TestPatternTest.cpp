/*
 * Checks the simulated test pattern at the byte level: flips, per-channel samples for every
 * coding, frame sizes, rendering into packet runs, a kept FrameRenderer, the frame checker, frame
 * identification and flushed partial frames. Most tests compare two routes to the same frame.
 * TestPattern::RenderImage is the reference against FrameRenderer::Image, ImageInto or
 * ImageRunsInto, and decoded samples are compared against TestPattern::SensorSample, so a fault in
 * one route shows as a mismatch. The Pixels helper and PatternBytes read samples back out of the
 * encoded bytes, and flips are undone by hand, with bit 0 mirroring columns and bit 1 rows.
 */
#include "PatternBytes.h"

#include "sim/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace CVynUSB3::Sim;

namespace {

// The pixel values of a 16-bit or packed 12-bit monochrome frame.
std::vector<uint32_t> Pixels(const StreamSettings& settings, const std::vector<uint8_t>& image)
{
    std::vector<uint32_t> pixels;
    // Mono16 takes two bytes per pixel, low byte first. Any other coding is read as packed 12-bit:
    // three bytes hold two pixels, and the middle byte carries the low nibble of each, so bytes
    // 0xAB 0xCD 0xEF give 0xABD and 0xEFC.
    if (settings.colorCoding == StreamCoding::Mono16) {
        for (size_t i = 0; i < image.size(); i += 2)
            pixels.push_back(image[i] | image[i + 1] << 8);
    } else {
        for (size_t i = 0; i < image.size(); i += 3) {
            pixels.push_back(static_cast<uint32_t>(image[i]) << 4 | (image[i + 1] & 0xF));
            pixels.push_back(static_cast<uint32_t>(image[i + 2]) << 4 | image[i + 1] >> 4);
        }
    }
    return pixels;
}

TEST(SimTestPattern, TheCamerasFlipMirrorsTheSensor)
{
    for (uint8_t coding : {StreamCoding::Mono16, StreamCoding::Mono12}) {
        StreamSettings settings;
        settings.width = 12;
        settings.height = 5;
        settings.colorCoding = coding;
        const std::vector<uint32_t> plain = Pixels(settings, TestPattern::RenderImage(settings, 1, 7));
        for (uint8_t flip : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " flip " << int(flip));
            settings.flip = flip;
            const std::vector<uint32_t> flipped = Pixels(settings, TestPattern::RenderImage(settings, 1, 7));
            ASSERT_EQ(flipped.size(), plain.size());
            for (uint32_t y = 0; y < 5; ++y)
                for (uint32_t x = 0; x < 12; ++x) {
                    // Each flip is checked against the unflipped render. With flip 3, output pixel
                    // (0, 0) must equal sensor pixel (11, 4); with flip 1, it must equal (11, 0).
                    const uint32_t sx = (flip & 1) ? 11 - x : x;
                    const uint32_t sy = (flip & 2) ? 4 - y : y;
                    ASSERT_EQ(flipped[y * 12 + x], plain[sy * 12 + sx]) << x << "," << y;
                }
            settings.flip = 0;
        }
    }
}

// Frames are made from rows kept and tables; each sample must still be the
// one its sensor position, head and frame give.
TEST(SimTestPattern, EverySampleIsTheOneOfItsSensorPosition)
{
    // Every coding is tried with all four flips, with a GBRG filter set for the raw codings.
    for (uint8_t coding = 0; coding < StreamCoding::Count; ++coding)
        for (uint8_t flip = 0; flip < 4; ++flip) {
            SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " flip " << int(flip));
            StreamSettings settings;
            settings.width = 52;
            settings.height = 14;
            settings.colorCoding = coding;
            settings.flip = flip;
            settings.colorFilter = ColorFilter::GBRG;
            const PatternBytes::Layout layout = PatternBytes::LayoutOf(coding);
            const uint32_t planes = coding == StreamCoding::RGB24Planar ? 3 : 1;
            // Packed 12-bit codings are read as one sample per pixel. Other codings check every
            // channel of their layout, and planar RGB checks at least its three planes.
            const uint32_t channels = coding == StreamCoding::Mono12 || coding == StreamCoding::Raw12
                                          ? 1
                                          : std::max(layout.channels, planes);
            // Frame 1234 draws its number over the rows kept for frame 0.
            const std::pair<uint32_t, uint32_t> frames[] = {{0, 0}, {1, 1234}, {0, 1234}};
            for (const auto& [head, frame] : frames) {
                const std::vector<uint8_t> image = TestPattern::RenderImage(settings, head, frame);
                size_t wrong = 0;
                for (uint32_t y = 0; y < settings.height; ++y)
                    for (uint32_t x = 0; x < settings.width; ++x)
                        for (uint32_t c = 0; c < channels; ++c) {
                            // YUV 4:2:2 and 4:1:1 send the chroma of a group's first pixel.
                            const uint32_t group = coding == StreamCoding::YUV422 ? 2
                                                   : coding == StreamCoding::YUV411 ? 4
                                                                                    : 1;
                            // Channel 0 is checked per pixel, while the other channels are checked
                            // at the group's first output column: for YUV 4:2:2, x 5 reads the
                            // chroma of x 4. The flip is applied afterwards, so the sensor column
                            // is that of the group's first output pixel.
                            const uint32_t ox = c == 0 ? x : x / group * group;
                            const uint32_t sx = (flip & 1) != 0 ? settings.width - 1 - ox : ox;
                            const uint32_t sy = (flip & 2) != 0 ? settings.height - 1 - y : y;
                            const uint32_t expected = TestPattern::SensorSample(settings, head, frame, sx, sy, c);
                            // The post-increment test reports only a frame's first mismatch with
                            // its values, while wrong still counts every mismatch for the check
                            // below.
                            if (PatternBytes::SampleAt(settings, image, x, y, c) != expected && wrong++ == 0)
                                ADD_FAILURE() << "head " << head << " frame " << frame << " (" << x << "," << y
                                              << ") channel " << c << ": "
                                              << PatternBytes::SampleAt(settings, image, x, y, c) << " instead of "
                                              << expected;
                        }
                EXPECT_EQ(wrong, 0u);
            }
        }
}

// A stream keeps one renderer; the rows of the frame number must not keep
// digits of an earlier frame, whichever digits changed (the last, some in
// the middle, all of them, going back, a digit more or fewer).
TEST(SimTestPattern, AKeptRendererMakesEachFrameAsAFreshOneWould)
{
    for (uint8_t coding : {StreamCoding::Mono8, StreamCoding::YUV411, StreamCoding::RGB24Planar})
        for (uint8_t flip : {0, 1}) {
            StreamSettings settings;
            settings.width = 160;
            settings.height = 120;
            settings.colorCoding = coding;
            settings.flip = flip;
            TestPattern::FrameRenderer renderer(settings);
            // Each step changes the number in one way. 123456 to 123457 changes the last digit,
            // 123467 a middle one, 124000 three at once, and 123999 goes back. The same frame then
            // repeats, 5 drops digits, head 1 changes the head, and 99 to 100 and back adds a
            // digit and removes it.
            const std::pair<uint32_t, uint32_t> frames[] = {{0, 123456}, {0, 123457}, {0, 123467}, {0, 124000},
                                                            {0, 123999}, {0, 123999}, {0, 5},      {1, 5},
                                                            {0, 99},     {0, 100},    {0, 99}};
            for (const auto& [head, frame] : frames) {
                const std::span<const uint8_t> image = renderer.Image(head, frame);
                EXPECT_TRUE(std::ranges::equal(image, TestPattern::RenderImage(settings, head, frame)))
                    << "coding " << int(coding) << " flip " << int(flip) << " frame " << frame;
            }
        }
}

// Straight into packet payloads: runs that cut rows anywhere, with gaps
// between them that stay untouched.
TEST(SimTestPattern, ImageIntoRunsHoldsTheImage)
{
    constexpr size_t Run = 1020;
    // Each packet takes 1020 image bytes but starts 1024 bytes after the previous one, leaving
    // four bytes that the 0xEE fill shows untouched. Mono12 at 164 x 30 is 7380 bytes, which makes
    // eight runs, the last holding 240.
    constexpr size_t Stride = 1024;
    for (uint8_t coding : {StreamCoding::Mono12, StreamCoding::RGB24, StreamCoding::Float32, StreamCoding::RGB24Planar})
        for (uint8_t flip : {0, 3}) {
            StreamSettings settings;
            settings.width = 164;
            settings.height = 30;
            settings.colorCoding = coding;
            settings.flip = flip;
            const std::vector<uint8_t> expected = TestPattern::RenderImage(settings, 1, 77);
            const size_t runs = (expected.size() + Run - 1) / Run;
            std::vector<uint8_t> packets(runs * Stride, 0xEE);
            TestPattern::FrameRenderer renderer(settings);
            renderer.ImageInto(1, 77, packets.data(), Run, Stride);
            std::vector<uint8_t> joined;
            for (size_t r = 0; r < runs; ++r) {
                // The last run is shorter, and the bytes after it, up to the end of its stride,
                // must also keep the fill.
                const size_t n = std::min(Run, expected.size() - r * Run);
                joined.insert(joined.end(), packets.begin() + r * Stride, packets.begin() + r * Stride + n);
                EXPECT_TRUE(std::all_of(packets.begin() + r * Stride + n, packets.begin() + (r + 1) * Stride,
                                        [](uint8_t b) { return b == 0xEE; }))
                    << "coding " << int(coding) << " flip " << int(flip) << " run " << r;
            }
            EXPECT_EQ(joined, expected) << "coding " << int(coding) << " flip " << int(flip);
        }
}

// Two frames rendered in turns, a run of one then the other (as two heads
// or a late frame do), the other whole or by runs: neither keeps rows or
// digits of the other.
TEST(SimTestPattern, FramesRenderedInTurnsHoldEachFrame)
{
    constexpr size_t Run = 1020;
    for (uint8_t coding : {StreamCoding::RGB24, StreamCoding::Mono8})
        for (uint8_t flip : {0, 1})
            for (bool otherWhole : {false, true}) {
                StreamSettings settings;
                settings.width = 164;
                settings.height = 30;
                settings.colorCoding = coding;
                settings.flip = flip;
                const std::pair<uint32_t, uint32_t> frames[] = {{0, 1234}, {1, 1299}};
                const std::vector<uint8_t> expected[] = {
                    TestPattern::RenderImage(settings, frames[0].first, frames[0].second),
                    TestPattern::RenderImage(settings, frames[1].first, frames[1].second)};
                std::vector<uint8_t> images[2] = {std::vector<uint8_t>(expected[0].size()),
                                                  std::vector<uint8_t>(expected[1].size())};
                // Both frames share settings, so one run count serves both. RGB24 at 164 x 30 is
                // 14760 bytes, giving 15 runs with 480 in the last.
                const size_t runs = (expected[0].size() + Run - 1) / Run;
                TestPattern::FrameRenderer renderer(settings);
                std::vector<uint8_t> run(Run);
                // Run r of frame 0 is rendered first, then run r of frame 1, or the whole of frame
                // 1 when otherWhole is set, so the renderer changes frame between consecutive
                // calls.
                for (size_t r = 0; r < runs; ++r)
                    for (size_t f = 0; f < 2; ++f) {
                        const auto [head, frame] = frames[f];
                        if (f == 1 && otherWhole) {
                            const std::span<const uint8_t> whole = renderer.Image(head, frame);
                            images[1].assign(whole.begin(), whole.end());
                            continue;
                        }
                        // Renders into the one-run scratch buffer, which is then copied to run r's
                        // place in the frame, cut short for the last run.
                        renderer.ImageRunsInto(head, frame, r, 1, run.data(), Run, Run);
                        const size_t n = std::min(Run, images[f].size() - r * Run);
                        std::copy_n(run.begin(), n, images[f].begin() + static_cast<std::ptrdiff_t>(r * Run));
                    }
                for (size_t f = 0; f < 2; ++f)
                    EXPECT_EQ(images[f], expected[f]) << "coding " << int(coding) << " flip " << int(flip)
                                                      << " frame " << frames[f].second << " whole " << otherWhole;
            }
}

TEST(SimTestPattern, FrameSizesFollowTheCoding)
{
    struct Case {
        uint8_t coding;
        size_t bytes; // of an 8 x 2 frame
    };
    // The 8 x 2 frames have 16 pixels, so the byte counts work out to 1.5 bytes per pixel for
    // YUV411 and the 12-bit codings, 3 for RGB24, YUV444 and planar RGB, and 4 for Float32 and
    // BGRA32.
    const Case cases[] = {
        {StreamCoding::Mono8, 16},  {StreamCoding::YUV411, 24}, {StreamCoding::YUV422, 32},
        {StreamCoding::YUV444, 48}, {StreamCoding::RGB24, 48},  {StreamCoding::Mono16, 32},
        {StreamCoding::RGB48, 96},  {StreamCoding::Mono12, 24}, {StreamCoding::Raw12, 24},
        {StreamCoding::Float32, 64}, {StreamCoding::BGRA32, 64}, {StreamCoding::RGB24Planar, 48},
    };
    for (const Case& c : cases) {
        StreamSettings settings;
        settings.width = 8;
        settings.height = 2;
        settings.colorCoding = c.coding;
        EXPECT_EQ(ImageBytes(settings), c.bytes) << int(c.coding);
        EXPECT_EQ(TestPattern::RenderImage(settings, 0, 0).size(), c.bytes) << int(c.coding);
    }
    StreamSettings odd;
    odd.width = 6;
    odd.colorCoding = StreamCoding::Mono12;
    EXPECT_ANY_THROW(ImageBytes(odd));
}

TEST(SimTestPattern, TheCheckerFindsEveryKindOfWrongFrame)
{
    StreamSettings settings;
    settings.width = 160;
    settings.height = 20;
    settings.colorCoding = StreamCoding::RGB24;
    settings.chunk.enabled = true;
    settings.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::FrameNumber | ChunkBit::FrameTimeStamp;
    const std::vector<uint8_t> image = TestPattern::RenderImage(settings, 0, 9);
    const std::vector<uint8_t> chunk = TestPattern::RenderChunk(settings, 0, 9, ChunkLines(settings));

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)> damage;
        bool imageWrong;
        bool chunkWrong;
    };
    // Frame 9 of head 0 is the reference. Each case damages copies of its image and chunk, and the
    // checker must flag only the part damaged. RGB24 at 160 x 20 is 9600 bytes, so 1020-byte slots
    // put slot 2 at 2040. The missing-payload case clears that slot, and the late case fills it
    // from slot 1 at 1020.
    const Case cases[] = {
        {"untouched", [](auto&, auto&) {}, false, false},
        {"one pixel byte", [](auto& i, auto&) { i[5000] ^= 1; }, true, false},
        {"one packet's payload missing", [](auto& i, auto&) { std::fill_n(i.begin() + 2040, 1020, 0); }, true, false},
        {"a packet placed one slot late",
         [](auto& i, auto&) {
             const std::vector<uint8_t> before = i;
             for (size_t b = 0; b < 1020; ++b)
                 i[2040 + b] = before[1020 + b];
         },
         true,
         false},
        {"the next frame", [&](auto& i, auto&) { i = TestPattern::RenderImage(settings, 0, 10); }, true, false},
        {"the other head", [&](auto& i, auto&) { i = TestPattern::RenderImage(settings, 1, 9); }, true, false},
        {"one byte short", [](auto& i, auto&) { i.pop_back(); }, true, false},
        {"a line number", [](auto&, auto& c) { c[6] ^= 0x80; }, false, true},
        {"the frame number", [](auto&, auto& c) { c[c.size() - 4] ^= 1; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> i = image, k = chunk;
        c.damage(i, k);
        // CheckFrame is told head 0 and frame 9, so the next frame and the other head count as
        // wrong images even though each is a valid render.
        const TestPattern::FrameCheck check = TestPattern::CheckFrame(settings, 0, 9, i, k);
        EXPECT_EQ(check.ok, !c.imageWrong && !c.chunkWrong) << check.message;
        EXPECT_EQ(check.wrongImageBytes != 0, c.imageWrong);
        EXPECT_EQ(check.wrongChunkBytes != 0, c.chunkWrong);
        EXPECT_EQ(check.message.empty(), check.ok);
    }
    // IdentifyFrame searches 20 frame numbers from 0 for head 0 and finds 9; the same bytes read
    // as head 1 match none of them.
    EXPECT_EQ(TestPattern::IdentifyFrame(settings, 0, image, 0, 20), 9u);
    EXPECT_EQ(TestPattern::IdentifyFrame(settings, 1, image, 0, 20), std::nullopt);
}

// The first row alone tells a frame among thousands, even where the
// picture of that row is the same in every frame.
TEST(SimTestPattern, TheFirstRowTellsTheFrame)
{
    for (uint8_t flip = 0; flip < 4; ++flip) {
        StreamSettings settings;
        settings.width = 256;
        settings.height = 24;
        settings.flip = flip;
        for (uint32_t frame : {0u, 1u, 4095u, 70000u}) {
            const std::vector<uint8_t> image = TestPattern::RenderImage(settings, 0, frame);
            // The window of 4096 numbers starts at 0 for the small frames and otherwise ends at
            // the frame itself: 70000 is searched among 65905 to 70000, and 4095 among 0 to 4095.
            const uint32_t first = frame < 4095 ? 0 : frame - 4095;
            EXPECT_EQ(TestPattern::IdentifyFrame(settings, 0, image, first, 4096), frame) << int(flip);
        }
    }
}

TEST(SimTestPattern, AFlushedFrameHoldsThePartsTakenAndZeros)
{
    StreamSettings settings;
    settings.width = 64;
    settings.height = 10;
    // combinerSize equals the height of 10 lines. ExpectedImage and ExpectedChunk given 4 describe
    // the frame as if only its first four lines had been taken before a flush.
    settings.combinerSize = 10;
    settings.chunk.enabled = true;
    settings.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::FrameNumber;
    const std::vector<uint8_t> whole = TestPattern::RenderImage(settings, 0, 3);
    const std::vector<uint8_t> image = TestPattern::ExpectedImage(settings, 0, 3, 4);
    // The first 256 bytes are the four taken rows of 64 bytes each, and everything after them must
    // be zero.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 256, whole.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 256, image.end(), [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> chunk = TestPattern::ExpectedChunk(settings, 0, 3, 4);
    ASSERT_EQ(chunk.size(), 22u); // 10 line numbers, the frame number
    EXPECT_EQ(chunk[6], 3);  // line 3
    EXPECT_EQ(chunk[8], 0);  // line 4 was not taken
    EXPECT_EQ(chunk[20], 3); // the frame number
    // With all 10 lines taken nothing is zeroed, so the whole frame is expected.
    EXPECT_EQ(TestPattern::ExpectedImage(settings, 0, 3, 10), whole);
}

} // namespace
