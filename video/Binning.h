#pragma once

#include <cstdint>

namespace CVynUSB3 {

// How binned pixels are combined.
enum class BinningMode : uint32_t {
    Sum = 0,
    Average = 1,
};

inline constexpr uint32_t kBinningModeCount = 2;

// Options of binning; each is one bit of the binning register's bits 15..8.
enum class BinningProperty : uint32_t {
    Centered = 0,
};

// "Centered"; the empty text for any other value.
inline const wchar_t* BinningPropertyText(BinningProperty property) noexcept
{
    return property == BinningProperty::Centered ? L"Centered" : L"";
}

// Centered for "Centered"; any other text raises the argument error
// "Invalid BinningMode id." (sentence form), as every binning-property id does.
BinningProperty BinningPropertyFromText(const wchar_t* text);

} // namespace CVynUSB3
