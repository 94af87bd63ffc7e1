// LUT curve files: the loader's rules, the segments a curve makes, the
// sampler, the path conversion and a seeded run of damaged files.

#include "LutCurveBytes.h"
#include "core/TempDirectory.h"

#include "calibration/LutCurveFile.h"
#include "calibration/LutCurveSampler.h"
#include "core/FileHandle.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace CVynUSB3;
using VynLutTest::LutCurveBytes;

namespace {

// Three points on y = x with type-2 ends and a type-0 inner point at the exact middle; it loads
// cleanly and builds a single degenerate quadratic segment.
const LutCurve kThreePoints = {{0.0f, 0.0f, 2}, {0.5f, 0.5f, 0}, {1.0f, 1.0f, 2}};

// Each call overwrites curve.lut in the same directory, so the case loop below can reuse one
// TempDirectory.
std::vector<LutCurve> LoadBytes(const TempDirectory& dir, const std::string& bytes)
{
    dir.Write("curve.lut", bytes);
    return LoadLutCurveFile(dir.Path("curve.lut").string());
}

// Reduces loaded curves to their point counts so a whole case compares as one vector; an empty
// vector means the loader kept nothing.
std::vector<size_t> PointCounts(const std::vector<LutCurve>& curves)
{
    std::vector<size_t> counts;
    for (const auto& curve : curves)
        counts.push_back(curve.size());
    return counts;
}

} // namespace

TEST(LutCurveFile, LoaderKeepsOnlyWholeValidFiles)
{
    const LutCurve two = {{0.0f, 0.0f, 2}, {1.0f, 1.0f, 2}};
    const LutCurve four = {{0.0f, 0.0f, 2}, {0.25f, 1.0f, 0}, {0.75f, 1.0f, 0}, {1.0f, 0.0f, 2}};
    const std::string valid = LutCurveBytes::Of({kThreePoints});
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<size_t> points;
    };
    // Version 2, the byte-reversed magic and a curve count of 2 (even with two curves present)
    // drop the whole file, as does a two-point first curve. A two-point second curve keeps only
    // the curve before it and loses the valid four-point curve after it. The 12-byte cut keeps
    // exactly the three header words, and the 0x7FFFFFFF count is followed by far fewer bytes than
    // it claims.
    const Case cases[] = {
        {"one curve", valid, {3}},
        {"three curves", LutCurveBytes::Of({kThreePoints, four, kThreePoints}), {3, 4, 3}},
        {"version 2", LutCurveBytes().Header(1, 2).Curve(kThreePoints).Bytes(), {}},
        {"curve count 2", LutCurveBytes().Header(2).Curve(kThreePoints).Curve(kThreePoints).Bytes(), {}},
        {"wrong magic", LutCurveBytes().Header(1, 1, 0x02BB01AA).Curve(kThreePoints).Bytes(), {}},
        {"second curve of two points", LutCurveBytes().Header(3).Curve(kThreePoints).Curve(two).Curve(four).Bytes(), {3}},
        {"first curve of two points", LutCurveBytes().Header(1).Curve(two).Bytes(), {}},
        {"negative point count", LutCurveBytes().Header(1).Word(0xFFFFFFFF).Bytes(), {}},
        {"cut inside a point", valid.substr(0, valid.size() - 2), {}},
        {"cut before the curves", valid.substr(0, 12), {}},
        {"huge point count, little data", LutCurveBytes().Header(1).Word(0x7FFFFFFF).Bytes() + valid, {}},
        {"empty file", "", {}},
    };
    TempDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointCounts(LoadBytes(dir, c.bytes)), c.points);
    }
    EXPECT_TRUE(LoadLutCurveFile(dir.Path("missing.lut").string()).empty());
    EXPECT_TRUE(LoadLutCurveFile("").empty());
}

TEST(LutCurveFile, EndPointsBecomeType2AndInnerPointsKeepTheirs)
{
    TempDirectory dir;
    // The file types the end points 0 and 1, and the loader reports both as 2. The inner types 0
    // and 7 come back unchanged, along with every x and y.
    const LutCurve curve = {{0.0f, 0.1f, 0}, {0.3f, 0.4f, 0}, {0.6f, 0.7f, 7}, {1.0f, 0.9f, 1}};
    const auto curves = LoadBytes(dir, LutCurveBytes::Of({curve}));
    ASSERT_EQ(curves.size(), 1u);
    const int32_t types[] = {2, 0, 7, 2};
    for (size_t i = 0; i < curve.size(); ++i) {
        EXPECT_EQ(curves[0][i].x, curve[i].x);
        EXPECT_EQ(curves[0][i].y, curve[i].y);
        EXPECT_EQ(curves[0][i].type, types[i]);
    }
}

TEST(LutCurveSampler, SamplesTheExampleCurves)
{
    LutCurve straight = kThreePoints;
    // A type-1 inner point splits the curve at x = 0.5 into two straight segments, which is
    // checked at the end; kThreePoints with its type-0 point stays one segment.
    straight[1].type = 1;
    // A vertical step (two points at one x) and a piece whose x never moves
    // give plain values, not a division by zero.
    const LutCurve step = {{0.0f, 0.0f, 2}, {0.5f, 0.0f, 1}, {0.5f, 1.0f, 1}, {1.0f, 1.0f, 2}};
    // Every x of this curve is 0.5; three samples at x = 0, 0.5 and 1 give 0, 0 and 1.
    const LutCurve upright = {{0.5f, 0.0f, 2}, {0.5f, 0.5f, 0}, {0.5f, 1.0f, 2}};
    struct Case {
        const char* name;
        LutCurve curve;
        uint32_t count;
        std::vector<float> samples;
    };
    // Samples are spread evenly from x = 0 to 1, so five samples of y = x read 0, 0.25, 0.5, 0.75
    // and 1. The step gives its lower value 0 at its own x of 0.5, and 1 after it.
    const Case cases[] = {
        {"degenerate quadratic", kThreePoints, 5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"two straight segments", straight, 5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"one sample is x = 0", straight, 1, {0.0f}},
        {"no samples", straight, 0, {}},
        {"too few points", {{0.0f, 0.0f, 2}, {1.0f, 1.0f, 2}}, 5, {}},
        {"vertical step", step, 5, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f}},
        {"upright quadratic", upright, 3, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = SampleLutCurve(c.count, c.curve);
        ASSERT_EQ(samples.size(), c.samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(samples[i], c.samples[i], 1e-6) << "sample " << i;
    }
    EXPECT_EQ(BuildLutCurveSegments(kThreePoints).at(0).segment.kind, LutCurveSegment::Kind::DegenerateQuadratic);
    const auto twoSegments = BuildLutCurveSegments(straight);
    ASSERT_EQ(twoSegments.size(), 2u);
    EXPECT_EQ(twoSegments[1].key, 0.5);
    EXPECT_EQ(twoSegments[1].segment.kind, LutCurveSegment::Kind::Straight);
}

// Two neighbouring control points get an implied on-curve point halfway,
// which splits them into two quadratic pieces.
TEST(LutCurveSampler, InsertsTheImpliedMidpointBetweenControlPoints)
{
    const LutCurve curve = {{0.0f, 0.0f, 2}, {0.25f, 1.0f, 0}, {0.75f, 1.0f, 0}, {1.0f, 0.0f, 2}};
    const auto segments = BuildLutCurveSegments(curve);
    // The type-0 points at x 0.25 and 0.75 get the implied point (0.5, 1.0) between them, the
    // average of both, typed 3. It ends the first segment and starts the second.
    ASSERT_EQ(segments.size(), 2u);
    const LutCurvePoint& implied = segments[0].segment.points[2];
    EXPECT_EQ(implied.x, 0.5f);
    EXPECT_EQ(implied.y, 1.0f);
    EXPECT_EQ(implied.type, 3);
    EXPECT_EQ(segments[1].key, 0.5);
    EXPECT_EQ(segments[1].segment.points[0].type, 3);
    // Each control point lies halfway in x between its neighbours here.
    for (const auto& s : segments)
        EXPECT_EQ(s.segment.kind, LutCurveSegment::Kind::DegenerateQuadratic);
    // Symmetric about 0.5, where it peaks at the implied point.
    const std::vector<float> samples = SampleLutCurve(5, curve);
    // The peak at x = 0.5 is the implied point's y of 1, and both ends return to 0.
    EXPECT_FLOAT_EQ(samples[2], 1.0f);
    EXPECT_NEAR(samples[1], samples[3], 1e-6);
    EXPECT_FLOAT_EQ(samples[0], 0.0f);
    EXPECT_FLOAT_EQ(samples[4], 0.0f);
}

// The general solver finds the Bezier parameter of x: at the x of each
// parameter the curve gives that parameter's y.
TEST(LutCurveSampler, GeneralQuadraticFollowsTheBezierCurve)
{
    const LutCurvePoint p0{0.0f, 0.0f, 2}, p1{0.2f, 0.9f, 0}, p2{1.0f, 0.3f, 2};
    const auto segments = BuildLutCurveSegments({p0, p1, p2});
    ASSERT_EQ(segments.size(), 1u);
    // The control point's x of 0.2 is not halfway between 0 and 1, so the segment needs the
    // general solver rather than the degenerate form.
    ASSERT_EQ(segments[0].segment.kind, LutCurveSegment::Kind::Quadratic);
    // Steps of 0.125 are exact in binary, so t reaches exactly 1.0 and the nine parameters include
    // both ends.
    for (double t = 0.0; t <= 1.0; t += 0.125) {
        const auto bezier = [t](double a, double b, double c) {
            return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
        };
        EXPECT_NEAR(segments[0].segment.Evaluate(bezier(p0.x, p1.x, p2.x)), bezier(p0.y, p1.y, p2.y), 1e-6) << t;
    }
}

TEST(LutCurveFile, PathConvertsToUtf8WithoutTouchingTheLocale)
{
    TempDirectory dir;
    dir.Write("kurve-\xC3\xA4.lut", LutCurveBytes::Of({kThreePoints}));
    // The locale name is copied into a string because a later setlocale call may overwrite the
    // buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::wstring wide = dir.WidePath("kurve-\xC3\xA4.lut");
    EXPECT_EQ(LoadLutCurveFile(LutCurveFilePath(wide.c_str())).size(), 1u);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    // A high surrogate with no low surrogate after it, and a code point above 0x10FFFF, both give
    // an empty path instead of a partial one, and so does a null pointer.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    EXPECT_EQ(LutCurveFilePath(lone), "");
    const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(LutCurveFilePath(beyond), "");
    EXPECT_EQ(LutCurveFilePath(nullptr), "");
}

// Seeded damaged files (in memory): cut short, bytes changed, counts made
// huge, or random bytes behind a valid header. The loader never fails, never
// keeps more points than the file holds, and every curve it keeps can be
// sampled.
TEST(LutCurveFile, SurvivesDamagedFiles)
{
    std::mt19937 random(20261215);
    const LutCurve wavy = {{0.0f, 0.0f, 2}, {0.1f, 0.8f, 0}, {0.3f, 0.2f, 0}, {0.5f, 0.5f, 1},
                           {0.6f, 0.9f, 0}, {0.6f, 0.1f, 0}, {1.0f, 1.0f, 2}};
    const std::string base = LutCurveBytes::Of({wavy, kThreePoints, wavy});
    for (int run = 0; run < 3000; ++run) {
        std::string bytes = base;
        switch (run % 4) {
        case 0:
            // The new length runs from 0 to the full size, so both the empty file and the
            // untouched file can occur.
            bytes.resize(random() % (bytes.size() + 1));
            break;
        case 1:
            for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            break;
        case 2: {
            // A point count (the first curve's or a random word) made huge.
            const size_t at = run % 8 == 2 ? 12 : 4 * (random() % (bytes.size() / 4));
            const uint32_t count = 0x40000000u | static_cast<uint32_t>(random());
            for (int b = 0; b < 4; ++b)
                bytes[at + b] = static_cast<char>(count >> (8 * b));
            break;
        }
        default:
            // The 12 header bytes stay valid, and 0 to 399 random bytes follow them.
            bytes.resize(12 + random() % 400);
            for (size_t i = 12; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(random());
            break;
        }
        std::vector<LutCurve> curves;
        if (bytes.empty()) {
            curves = LoadLutCurveFile("/dev/null");
        } else {
            const FileHandle file(fmemopen(bytes.data(), bytes.size(), "rb"));
            ASSERT_TRUE(file);
            curves = ReadLutCurves(file.get());
        }
        size_t points = 0;
        for (const auto& curve : curves) {
            ASSERT_GE(curve.size(), 3u);
            points += curve.size();
            const auto samples = SampleLutCurve(17, curve);
            ASSERT_EQ(samples.size(), 17u);
        }
        // Each point takes three 4-byte words in a file, so the kept points times 12 can never
        // exceed the bytes present, however large a damaged count claims.
        ASSERT_LE(points * 12, bytes.size()) << "run " << run;
        ASSERT_LE(curves.size(), 3u);
    }
}
