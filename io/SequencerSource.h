#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Where a sequencer event (reset or increment) comes from.
enum class SequencerSource : uint32_t { External = 0, Software = 1, FrameStart = 2 };

inline constexpr uint32_t kSequencerSourceCount = 3;

// "External", "Software", "FrameStart"; the empty text for any other id.
const wchar_t* ToText(SequencerSource source) noexcept;
// The source of a text, compared exactly; any other text raises the
// argument error "Invalid SequencerSource id." (sentence form).
SequencerSource SequencerSourceFromText(const wchar_t* text);
// The source of an id; 3 or more raises "Invalid SequencerSource id.".
SequencerSource SequencerSourceFromId(uint32_t id);

} // namespace CVynUSB3
