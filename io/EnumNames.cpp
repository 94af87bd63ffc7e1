/*
 * Maps enum ids to names through tables indexed by id, in both directions, and checks ids coming
 * from the device.
 */
#include "io/EnumNames.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3::EnumNames {

const wchar_t* NameOf(std::span<const wchar_t* const> names, uint32_t id) noexcept
{
    return id < names.size() ? names[id] : L"";
}

// The table's size serves as "not found". With names {"A", "B"}, text "C" returns 2, and so does
// null.
uint32_t IdOf(std::span<const wchar_t* const> names, const wchar_t* text) noexcept
{
    if (text == nullptr)
        return static_cast<uint32_t>(names.size());
    uint32_t id = 0;
    while (id < names.size() && std::wcscmp(text, names[id]) != 0)
        ++id;
    return id;
}

uint32_t CheckedId(std::span<const wchar_t* const> names, uint32_t id, const wchar_t* refusal)
{
    // Only the low 8 bits are kept before the range check. With two names, id 0x101 is kept as 1
    // and accepted.
    const uint32_t kept = id & 0xFFu;
    if (kept >= names.size())
        throw ArgumentException::FromSentence(refusal);
    return kept;
}

} // namespace CVynUSB3::EnumNames
