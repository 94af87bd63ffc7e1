#pragma once

#include "calibration/LutCurveFile.h"

#include <cstdint>
#include <vector>

namespace CVynUSB3 {

// One piece of a LUT curve: a straight line through two points (kept as
// p0, p1, p0) or a quadratic Bezier piece of three, evaluated at an input x.
struct LutCurveSegment {
    enum class Kind { Straight, Quadratic, DegenerateQuadratic };

    Kind kind = Kind::Straight;
    LutCurvePoint points[3];

    double Evaluate(double x) const;
};

// A segment with the x of its first point, where the sampler looks it up.
struct LutCurveKeyedSegment {
    double key = 0;
    LutCurveSegment segment;
};

// The segments of a curve in point order: a point of type 3 is inserted
// halfway between two neighbouring control points, then each control point
// that has two points after it makes a quadratic piece with its neighbours
// and every other step a straight one. Fewer than 3 points: no segments.
std::vector<LutCurveKeyedSegment> BuildLutCurveSegments(const LutCurve& curve);

// The curve at `count` evenly spaced inputs from 0 to 1 (a count of 1
// samples x = 0). A curve without segments gives no values. Inputs before
// the first key use the first segment, beyond the last key the last one.
std::vector<float> SampleLutCurve(uint32_t count, const LutCurve& curve);

} // namespace CVynUSB3
