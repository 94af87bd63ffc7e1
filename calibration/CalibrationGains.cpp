/*
 * Converts gains to and from the camera's 16-bit words in two formats. Version 1 counts 16384ths,
 * and version 0 stores a signed offset from 1.0 scaled by a shift, so the same shift must pass
 * through ChooseShiftV0, EncodeV0 and DecodeV0.
 */
#include "calibration/CalibrationGains.h"

#include <cmath>

namespace CVynUSB3::CalibrationGains {

namespace {

constexpr uint16_t kV0WordMask = 0xFFF8;

// The low 16 bits of trunc(x), for values well inside the 64-bit range.
uint16_t LowWordOfTruncated(double x) noexcept
{
    // Going through int64_t keeps the low bits of negative values defined.
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x))));
}

} // namespace

uint16_t EncodeV1(double gain) noexcept
{
    return LowWordOfTruncated(gain * 16384.0 + 0.5);
}

double DecodeV1(uint16_t word) noexcept
{
    return word / 16384.0;
}

double MinGainV0(uint32_t shift) noexcept
{
    return 1.0 + static_cast<double>(-32768 >> (shift & 31)) / 32768.0;
}

double MaxGainV0(uint32_t shift) noexcept
{
    return 1.0 + static_cast<double>(32760 >> (shift & 31)) / 32768.0;
}

std::optional<uint32_t> ChooseShiftV0(double smallest, double largest) noexcept
{
    for (uint32_t shift = kMaxShift + 1; shift-- > 0;)
        if (smallest >= MinGainV0(shift) && largest <= MaxGainV0(shift))
            return shift;
    return std::nullopt;
}

uint16_t EncodeV0(double gain, uint32_t shift) noexcept
{
    // Example at shift 0: gain 1.1 gives 3276.8 + 0.5, which truncates to 3277 and masks to 3272;
    // DecodeV0 turns that back into about 1.0998.
    return LowWordOfTruncated((gain - 1.0) * std::ldexp(1.0, static_cast<int>(15 + (shift & 31))) + 0.5) &
           kV0WordMask;
}

double DecodeV0(uint16_t word, uint32_t shift) noexcept
{
    const auto signedWord = static_cast<int16_t>(word & kV0WordMask);
    return static_cast<double>(signedWord >> (shift & 31)) / 32768.0 + 1.0;
}

} // namespace CVynUSB3::CalibrationGains
