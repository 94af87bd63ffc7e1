#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The direction of the line-delay integration.
enum class LineDelayDirection : uint32_t { Forward = 0, Reverse = 1 };

// How the subsampling joins pixels; its ids are those of the binning modes,
// so its messages speak of a BinningMode.
enum class SubsamplingMode : uint32_t { Sum = 0, Average = 1 };

// "Forward", "Reverse"; the empty text for other ids.
const wchar_t* ToText(LineDelayDirection direction) noexcept;
// "Sum", "Average"; the empty text for other ids.
const wchar_t* ToText(SubsamplingMode mode) noexcept;

// Exact (case-sensitive) texts and bounded ids; anything else raises the
// argument error "Invalid LineDelayDirection id." or "Invalid BinningMode
// id." (sentence form), as the public layer does before it calls a control.
LineDelayDirection LineDelayDirectionFromText(const wchar_t* text);
LineDelayDirection LineDelayDirectionFromId(uint32_t id);
SubsamplingMode SubsamplingModeFromText(const wchar_t* text);
SubsamplingMode SubsamplingModeFromId(uint32_t id);

} // namespace CVynUSB3
