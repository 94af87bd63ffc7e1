/*
 * Converts control values between float and integer forms and checks them against a feature's
 * range, raising argument errors named after the feature.
 */
#include "controls/ControlValueRules.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <bit>
#include <cmath>
#include <limits>

namespace CVynUSB3::ControlValueRules {

uint32_t RoundToInteger(float value) noexcept
{
    if (std::isnan(value))
        return 0;
    // Adding 0.5 and then truncating towards zero turns 2.5 into 3, but -2.5 becomes -2.0 and then
    // -2, whose low 32 bits are 0xFFFFFFFE.
    const double shifted = static_cast<double>(value) + 0.5;
    // 2^63: the first double outside the signed 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    int64_t whole;
    // Saturating first keeps the cast defined: 1e20 becomes INT64_MAX, so the result is
    // 0xFFFFFFFF.
    if (shifted >= kLimit)
        whole = std::numeric_limits<int64_t>::max();
    else if (shifted <= -kLimit)
        whole = std::numeric_limits<int64_t>::min();
    else
        whole = static_cast<int64_t>(shifted);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

float FloatFromBits(uint32_t bits) noexcept
{
    // A bit-for-bit reinterpretation, so the float range's stored bits come back exactly.
    return std::bit_cast<float>(bits);
}

uint32_t BitsFromFloat(float value) noexcept
{
    return std::bit_cast<uint32_t>(value);
}

void CheckIntegerRange(const String& name, uint32_t value, uint32_t minimum, uint32_t maximum)
{
    // The upper bound is tested first, and a value equal to either bound passes.
    if (value > maximum)
        throw ArgumentException(
            name.CStr(), StringUtils::Format(L"Invalid value %u: %s must not exceed %u.", value, name, maximum).CStr());
    if (value < minimum)
        throw ArgumentException(
            name.CStr(),
            StringUtils::Format(L"Invalid value %u: %s cannot be lower than %u.", value, name, minimum).CStr());
}

void CheckFloatRange(const String& name, float value, float minimum, float maximum)
{
    if (value > maximum || std::isnan(value))
        throw ArgumentException(
            name.CStr(), StringUtils::Format(L"Invalid value %f: %s must not exceed %f.", value, name, maximum).CStr());
    if (minimum > value)
        throw ArgumentException(
            name.CStr(),
            StringUtils::Format(L"Invalid value %f: %s cannot be lower than %f.", value, name, minimum).CStr());
}

} // namespace CVynUSB3::ControlValueRules
