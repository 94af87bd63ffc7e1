/*
 * Turns a LUT curve into straight and quadratic Bezier segments and samples them at evenly spaced
 * inputs from 0 to 1. Implied midpoints are first inserted between neighbouring control points. As
 * a result, each quadratic piece runs from an on-curve point, through one control point, to the
 * next on-curve point. Every segment is keyed by its starting x. The sampler picks the segment
 * whose key lies below the input. Evaluating a segment inverts the Bezier's x(t) to find t, then
 * computes y.
 */
#include "calibration/LutCurveSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CVynUSB3 {

namespace {

constexpr int32_t kLutControlPointType = 0;
constexpr int32_t kLutImpliedPointType = 3;

bool IsLutControlPoint(const LutCurvePoint& point)
{
    return point.type == kLutControlPointType;
}

LutCurve LutWithImpliedPoints(const LutCurve& curve)
{
    LutCurve points;
    // At most one implied point follows each input point, so twice the size is enough.
    points.reserve(curve.size() * 2);
    for (size_t i = 0; i < curve.size(); ++i) {
        points.push_back(curve[i]);
        if (i + 1 < curve.size() && IsLutControlPoint(curve[i]) && IsLutControlPoint(curve[i + 1])) {
            // Example: control points (0.2, 0.4) and (0.6, 0.8) get an implied point at (0.4,
            // 0.6).
            const float x = (curve[i].x + curve[i + 1].x) / 2.0f;
            const float y = (curve[i].y + curve[i + 1].y) / 2.0f;
            points.push_back({x, y, kLutImpliedPointType});
        }
    }
    return points;
}

LutCurveSegment MakeLutQuadratic(const LutCurvePoint& p0, const LutCurvePoint& p1, const LutCurvePoint& p2)
{
    const double halfway = static_cast<double>(p0.x + p2.x) / 2.0;
    // When the control point's x is the midpoint of the ends, the t squared coefficient x0 - 2*x1
    // + x2 is zero. The root formula below would then divide by zero, so the linear solve is used
    // instead.
    const bool degenerate = std::fabs(static_cast<double>(p1.x) - halfway) < std::numeric_limits<double>::epsilon();
    return {degenerate ? LutCurveSegment::Kind::DegenerateQuadratic : LutCurveSegment::Kind::Quadratic, {p0, p1, p2}};
}

// With every x of a piece equal the curve is a step: the first y up to that
// x, the last one after it.
double LutStep(const LutCurvePoint& first, const LutCurvePoint& last, double x)
{
    return x <= first.x ? first.y : last.y;
}

} // namespace

double LutCurveSegment::Evaluate(double x) const
{
    const double x0 = points[0].x, y0 = points[0].y;
    const double x1 = points[1].x, y1 = points[1].y;
    if (kind == Kind::Straight) {
        if (x1 == x0)
            return LutStep(points[0], points[1], x);
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
    const double x2 = points[2].x, y2 = points[2].y;
    double t = 0;
    if (kind == Kind::DegenerateQuadratic) {
        if (x1 == x2)
            return LutStep(points[0], points[2], x);
        // Solves the linear x(t) = 2*x1 - x2 + 2t(x2 - x1). Example: x0 = 0, x1 = 0.5, x2 = 1 and
        // x = 0.25 give t = 0.25.
        t = (2 * x1 - x - x2) / (2 * (x1 - x2));
    } else {
        // Takes the root of x(t) = x. Example: x0 = 0, x1 = 0.2, x2 = 1 and x = 0.36 give a square
        // root of 0.256, so t = (0.506 - 0.2) / 0.6, about 0.51.
        t = (std::sqrt(x0 * x - 2 * x * x1 + x2 * x - x0 * x2 + x1 * x1) + x0 - x1) / (x0 - 2 * x1 + x2);
    }
    // The y value uses the same Bezier weights at the t just found. Straight segments never reach
    // this line.
    return (1 - t) * (1 - t) * y0 + 2 * t * (1 - t) * y1 + t * t * y2;
}

std::vector<LutCurveKeyedSegment> BuildLutCurveSegments(const LutCurve& curve)
{
    std::vector<LutCurveKeyedSegment> segments;
    if (curve.size() < 3)
        return segments;
    const LutCurve points = LutWithImpliedPoints(curve);
    size_t k = 0;
    while (k + 1 < points.size()) {
        const double key = points[k].x;
        // A control point needs a point after it to close the quadratic. A control point at the
        // very end falls to the straight branch.
        if (IsLutControlPoint(points[k + 1]) && k + 2 < points.size()) {
            segments.push_back({key, MakeLutQuadratic(points[k], points[k + 1], points[k + 2])});
            // The quadratic's end point also starts the next segment, so the index advances by
            // two, not three.
            k += 2;
        } else {
            // The third point is filler; Evaluate never reads it for a straight segment.
            segments.push_back({key, {LutCurveSegment::Kind::Straight, {points[k], points[k + 1], points[k]}}});
            k += 1;
        }
    }
    return segments;
}

std::vector<float> SampleLutCurve(uint32_t count, const LutCurve& curve)
{
    const std::vector<LutCurveKeyedSegment> segments = BuildLutCurveSegments(curve);
    if (segments.empty())
        return {};
    // Keys in order (no NaN among them) allow a binary search with the same
    // answer as the first key not less than x.
    bool ordered = true;
    for (size_t i = 0; i + 1 < segments.size() && ordered; ++i)
        ordered = segments[i].key <= segments[i + 1].key;
    const auto keyBelow = [](const LutCurveKeyedSegment& s, double x) { return s.key < x; };
    std::vector<float> samples(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Example: a count of 5 samples x = 0, 0.25, 0.5, 0.75 and 1.
        const double x = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
        const auto found =
            ordered ? std::lower_bound(segments.begin(), segments.end(), x, keyBelow)
                    : std::find_if(segments.begin(), segments.end(),
                                   [x](const LutCurveKeyedSegment& s) { return !(s.key < x); });
        const LutCurveSegment* segment = nullptr;
        // The segment before the first key not less than x owns x. Example: with keys 0 and 0.5
        // and x = 0.5, the segment starting at 0 is evaluated at its end. An x below every key
        // extrapolates the first segment.
        if (found == segments.begin())
            segment = &segments.front().segment;
        else if (found == segments.end())
            segment = &segments.back().segment;
        else
            segment = &std::prev(found)->segment;
        samples[i] = static_cast<float>(segment->Evaluate(x));
    }
    return samples;
}

} // namespace CVynUSB3
