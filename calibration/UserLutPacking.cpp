/*
 * Turns table values into the byte layout the camera stores, and normalised floats into those
 * values; UserLutControl converts floats with UserLutValuesOfFloats and then packs each channel
 * with PackUserLutChannel. Both take the table's bit width, from which UserLutMaxValue gives the
 * largest allowed value.
 */
#include "calibration/UserLutPacking.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <algorithm>

namespace CVynUSB3 {

uint64_t UserLutMaxValue(uint32_t width) noexcept
{
    // Width 12 gives 4095. The guard avoids shifting a 64-bit value by 64 or more.
    return width >= 64 ? UINT64_MAX : (uint64_t{1} << width) - 1;
}

std::vector<uint8_t> PackUserLutChannel(const uint32_t* values, size_t count, uint32_t bytesPerEntry,
                                        uint32_t width)
{
    if (8 * bytesPerEntry < width)
        throw Exception(L"Internal error #122.");
    const uint64_t max = UserLutMaxValue(width);
    // Example: 2 bytes at width 12 shift by 4, so value 0xABC becomes entry 0xABC0, sent as bytes
    // 0xC0 then 0xAB.
    const uint32_t shift = 8 * bytesPerEntry - width;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        if (values[i] > max)
            throw ArgumentOutOfRangeException(
                L"Array", StringUtils::Format(L"All LUT values must lower than %u.", static_cast<uint32_t>(max)).CStr());
        if (bytesPerEntry != 1 && bytesPerEntry != 2 && bytesPerEntry != 4)
            throw Exception(L"Internal error #121.");
        // Reserved once, on the first value that passes the checks.
        if (bytes.empty())
            bytes.reserve(count * bytesPerEntry);
        const uint64_t entry = uint64_t{values[i]} << shift;
        for (uint32_t b = 0; b < bytesPerEntry; ++b)
            bytes.push_back(static_cast<uint8_t>(entry >> (8 * b)));
    }
    return bytes;
}

std::vector<uint32_t> UserLutValuesOfFloats(const float* values, size_t count, uint32_t width)
{
    // A NaN fails both comparisons, so the negated test rejects it too.
    for (size_t i = 0; i < count; ++i)
        if (!(values[i] >= 0.0f && values[i] <= 1.0f))
            throw ArgumentOutOfRangeException(L"Array", L"All LUT values must be between 0 and 1.");
    const uint64_t max = UserLutMaxValue(width);
    // Width 12 gives a scale of 4095; 0.5 becomes 4095 × 0.5 + 0.5 = 2048.
    const auto scale = static_cast<float>(max);
    std::vector<uint32_t> converted(count);
    for (size_t i = 0; i < count; ++i) {
        // Exactly 1.0 of a 32-bit (or wider) table rounds to 2^32 in single
        // precision: it is the table's top value, not a value above it.
        const float rounded = scale * values[i] + 0.5f;
        const uint64_t whole = rounded >= 18446744073709551616.0f ? UINT64_MAX : static_cast<uint64_t>(rounded);
        // Clamped to both the table maximum and the 32-bit result type.
        converted[i] = static_cast<uint32_t>(std::min({whole, max, uint64_t{UINT32_MAX}}));
    }
    return converted;
}

} // namespace CVynUSB3
