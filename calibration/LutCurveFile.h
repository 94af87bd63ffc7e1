#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace CVynUSB3 {

// One point of a LUT curve. Types: 0 a control point (off the curve); any
// other value a point on the curve, the library using 1 for an inner point,
// 2 for an end point and 3 for the point it inserts between two control
// points.
struct LutCurvePoint {
    float x = 0;
    float y = 0;
    int32_t type = 0;
};

using LutCurve = std::vector<LutCurvePoint>;

inline constexpr uint32_t kLutCurveFileMagic = 0xAA01BB02;
inline constexpr int32_t kLutCurveFileVersion = 1;

// A LUT curve file: little-endian 32-bit words, the magic 0xAA01BB02,
// version 1, a curve count of 1 or 3, then per curve a point count and as
// many points of x, y (float bits) and type.
//
// A file that cannot be opened, a wrong header or a field cut short by the
// end of the file gives no curves at all; a curve of fewer than 3 points
// ends the list with the curves before it. The first and last point of each
// curve become end points (type 2) whatever the file says. Nothing is
// reserved from a count in the file: the points are read until the data
// ends, so a short file costs no more memory than its own size.
std::vector<LutCurve> LoadLutCurveFile(const std::string& path);
// The same from a stream open for binary reading, from where it stands.
std::vector<LutCurve> ReadLutCurves(std::FILE* file);

// The UTF-8 path of a wide path, without touching the process's locale;
// empty when the path holds a character that has no UTF-8 form.
std::string LutCurveFilePath(const wchar_t* path);

} // namespace CVynUSB3
