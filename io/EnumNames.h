#pragma once

#include <cstdint>
#include <span>

namespace CVynUSB3::EnumNames {

// The name of an id in a table of names in id order; "" beyond it.
const wchar_t* NameOf(std::span<const wchar_t* const> names, uint32_t id) noexcept;
// The id of an exact name; the table's size when none (or null) matches.
uint32_t IdOf(std::span<const wchar_t* const> names, const wchar_t* text) noexcept;
// The id's low 8 bits, refused with the sentence (an argument error) when
// they name no entry.
uint32_t CheckedId(std::span<const wchar_t* const> names, uint32_t id, const wchar_t* refusal);

} // namespace CVynUSB3::EnumNames
