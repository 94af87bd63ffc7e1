#pragma once

#include <cstdint>

namespace CVynUSB3 {

// What fires a trigger.
enum class TriggerSource : uint32_t { External = 0, Software = 1, PLL = 2, Encoder = 3, EncoderOnce = 4 };
// What the PLL takes as its input.
enum class PLLSource : uint32_t { External = 0, EncoderTick = 1 };
// What resets the encoder's position counter.
enum class EncoderResetSource : uint32_t { External = 0, Software = 1 };

// The names, which are also the settings-file texts; the empty text for an
// id out of range.
const wchar_t* ToText(TriggerSource source) noexcept;
const wchar_t* ToText(PLLSource source) noexcept;
const wchar_t* ToText(EncoderResetSource source) noexcept;

// Ids as a caller or the camera hands them (the low 8 bits count) and exact
// (case-sensitive) texts; anything else raises the argument error whose
// whole message is "Invalid TriggerSource id.", "Invalid PLLSource id." or
// "Invalid EncoderResetSource id.".
TriggerSource TriggerSourceFromId(uint32_t id);
TriggerSource TriggerSourceFromText(const wchar_t* text);
PLLSource PLLSourceFromId(uint32_t id);
PLLSource PLLSourceFromText(const wchar_t* text);
EncoderResetSource EncoderResetSourceFromId(uint32_t id);
EncoderResetSource EncoderResetSourceFromText(const wchar_t* text);

} // namespace CVynUSB3
