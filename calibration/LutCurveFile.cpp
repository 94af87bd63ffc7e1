/*
 * Parses a LUT curve file into curves of points. A word reader builds each little-endian word from
 * four bytes. The parser checks the header, then reads point triples. A path helper turns a wide
 * path into UTF-8 for fopen. Any failed read gives an empty vector, never partial data. The one
 * exception is a curve that is too short, which keeps the curves read before it.
 */
#include "calibration/LutCurveFile.h"

#include "core/FileHandle.h"
#include "core/Utf8.h"

#include <bit>
#include <cstdio>
#include <optional>

namespace CVynUSB3 {

namespace {

constexpr int32_t kLutEndPointType = 2;

// Reads the 32-bit little-endian words of one curve file.
class LutCurveWordReader {
public:
    explicit LutCurveWordReader(std::FILE* file) : file_(file) {}

    std::optional<uint32_t> Next()
    {
        unsigned char bytes[4];
        // A short read, at end of file or on error, gives nullopt, which the parser treats as a
        // truncated file.
        if (std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes)
            return std::nullopt;
        // Assembling the bytes by hand makes the result independent of the host's byte order.
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

private:
    std::FILE* file_;
};

bool LutPathIsUnicodeScalar(wchar_t character)
{
    const auto code = static_cast<uint32_t>(character);
    // Surrogate code units and values above U+10FFFF have no UTF-8 form. With a 16-bit wchar_t,
    // both halves of a surrogate pair also fail this test, so such a path is rejected.
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

} // namespace

std::vector<LutCurve> LoadLutCurveFile(const std::string& path)
{
    if (path.empty())
        return {};
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    return ReadLutCurves(file.get());
}

std::vector<LutCurve> ReadLutCurves(std::FILE* file)
{
    if (file == nullptr)
        return {};
    LutCurveWordReader words(file);
    const auto magic = words.Next();
    if (!magic || *magic != kLutCurveFileMagic)
        return {};
    const auto version = words.Next();
    if (!version || static_cast<int32_t>(*version) != kLutCurveFileVersion)
        return {};
    const auto curveCount = words.Next();
    if (!curveCount || (*curveCount != 1 && *curveCount != 3))
        return {};

    std::vector<LutCurve> curves;
    for (uint32_t c = 0; c < *curveCount; ++c) {
        const auto pointCount = words.Next();
        if (!pointCount)
            return {};
        // The count is read as signed, so a value such as 0xFFFFFFFF counts as negative and ends
        // the list instead of driving the point loop.
        if (static_cast<int32_t>(*pointCount) < 3)
            break;
        LutCurve curve;
        // Points are added one by one. A count far larger than the file ends in a failed read and
        // an empty result.
        for (uint32_t p = 0; p < *pointCount; ++p) {
            const auto x = words.Next();
            const auto y = words.Next();
            const auto type = words.Next();
            if (!x || !y || !type)
                return {};
            curve.push_back({std::bit_cast<float>(*x), std::bit_cast<float>(*y), static_cast<int32_t>(*type)});
        }
        // The curve holds at least three points here, so front and back are distinct points. Their
        // types are forced to end points whatever the file says.
        curve.front().type = kLutEndPointType;
        curve.back().type = kLutEndPointType;
        curves.push_back(std::move(curve));
    }
    return curves;
}

std::string LutCurveFilePath(const wchar_t* path)
{
    if (path == nullptr)
        return {};
    const std::wstring_view text(path);
    for (wchar_t character : text)
        if (!LutPathIsUnicodeScalar(character))
            return {};
    return Utf8::Encode(text);
}

} // namespace CVynUSB3
