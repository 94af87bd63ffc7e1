/*
 * Converts the line-delay direction and the subsampling mode between their enum values, ids and
 * exact texts; the text lookups find an index in the two-entry tables and pass it to the id
 * functions, which throw for any id not below 2.
 */
#include "video/VideoPeripheralTypes.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

namespace {

// Each table is indexed by the enum's numeric value.
constexpr const wchar_t* kDirections[] = {L"Forward", L"Reverse"};
constexpr const wchar_t* kModes[] = {L"Sum", L"Average"};

[[noreturn]] void ThrowDirection()
{
    throw ArgumentException::FromSentence(L"Invalid LineDelayDirection id.");
}

[[noreturn]] void ThrowMode()
{
    throw ArgumentException::FromSentence(L"Invalid BinningMode id.");
}

// The index of an exact text among two, or 2.
uint32_t Find(const wchar_t* const (&texts)[2], const wchar_t* text)
{
    // A null text skips the loop and yields 2, which the id function then rejects.
    for (uint32_t id = 0; text != nullptr && id < 2; ++id)
        if (std::wcscmp(text, texts[id]) == 0)
            return id;
    return 2;
}

} // namespace

const wchar_t* ToText(LineDelayDirection direction) noexcept
{
    const auto id = static_cast<uint32_t>(direction);
    return id < 2 ? kDirections[id] : L"";
}

const wchar_t* ToText(SubsamplingMode mode) noexcept
{
    const auto id = static_cast<uint32_t>(mode);
    return id < 2 ? kModes[id] : L"";
}

LineDelayDirection LineDelayDirectionFromText(const wchar_t* text)
{
    // For example, "Reverse" gives 1 and so Reverse, while "reverse" gives 2 and throws.
    return LineDelayDirectionFromId(Find(kDirections, text));
}

LineDelayDirection LineDelayDirectionFromId(uint32_t id)
{
    if (id >= 2)
        ThrowDirection();
    return static_cast<LineDelayDirection>(id);
}

SubsamplingMode SubsamplingModeFromText(const wchar_t* text)
{
    return SubsamplingModeFromId(Find(kModes, text));
}

SubsamplingMode SubsamplingModeFromId(uint32_t id)
{
    if (id >= 2)
        ThrowMode();
    return static_cast<SubsamplingMode>(id);
}

} // namespace CVynUSB3
