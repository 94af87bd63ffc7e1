#pragma once

#include "calibration/LutCurveFile.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace VynLutTest {

// The bytes of a LUT curve file, written field by field (little-endian).
class LutCurveBytes {
public:
    LutCurveBytes& Word(uint32_t word)
    {
        for (int b = 0; b < 4; ++b)
            bytes_.push_back(static_cast<char>(word >> (8 * b)));
        return *this;
    }
    LutCurveBytes& Header(uint32_t curveCount, uint32_t version = 1, uint32_t magic = 0xAA01BB02)
    {
        return Word(magic).Word(version).Word(curveCount);
    }
    LutCurveBytes& Curve(const CVynUSB3::LutCurve& points)
    {
        Word(static_cast<uint32_t>(points.size()));
        for (const CVynUSB3::LutCurvePoint& p : points)
            Word(std::bit_cast<uint32_t>(p.x)).Word(std::bit_cast<uint32_t>(p.y)).Word(static_cast<uint32_t>(p.type));
        return *this;
    }
    const std::string& Bytes() const noexcept { return bytes_; }

    // A whole file of these curves.
    static std::string Of(const std::vector<CVynUSB3::LutCurve>& curves)
    {
        LutCurveBytes file;
        file.Header(static_cast<uint32_t>(curves.size()));
        for (const auto& curve : curves)
            file.Curve(curve);
        return file.Bytes();
    }

private:
    std::string bytes_;
};

// The straight line through (0, from) and (1, to) with an inner point.
inline CVynUSB3::LutCurve StraightLutCurve(float from, float to)
{
    return {{0.0f, from, 2}, {0.5f, (from + to) / 2.0f, 1}, {1.0f, to, 2}};
}

} // namespace VynLutTest
