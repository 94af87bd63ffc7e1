#include "io/TriggerTypes.h"

#include "core/Exception.h"

#include <cwchar>
#include <span>

namespace CVynUSB3 {

namespace {

constexpr const wchar_t* kTriggerSources[] = {L"External", L"Software", L"PLL", L"Encoder", L"EncoderOnce"};
constexpr const wchar_t* kPLLSources[] = {L"External", L"EncoderTick"};
constexpr const wchar_t* kResetSources[] = {L"External", L"Software"};

const wchar_t* NameOf(std::span<const wchar_t* const> names, uint32_t id) noexcept
{
    return id < names.size() ? names[id] : L"";
}

// The id of an exact name, compared in id order; the count when none matches.
uint32_t IdOf(std::span<const wchar_t* const> names, const wchar_t* text) noexcept
{
    uint32_t id = 0;
    while (text != nullptr && id < names.size() && std::wcscmp(text, names[id]) != 0)
        ++id;
    return text == nullptr ? static_cast<uint32_t>(names.size()) : id;
}

// The id's low 8 bits, refused with the sentence when out of range.
uint32_t CheckedId(std::span<const wchar_t* const> names, uint32_t id, const wchar_t* refusal)
{
    const uint32_t kept = id & 0xFFu;
    if (kept >= names.size())
        throw ArgumentException::FromSentence(refusal);
    return kept;
}

constexpr const wchar_t* kInvalidTriggerSource = L"Invalid TriggerSource id.";
constexpr const wchar_t* kInvalidPLLSource = L"Invalid PLLSource id.";
constexpr const wchar_t* kInvalidResetSource = L"Invalid EncoderResetSource id.";

} // namespace

const wchar_t* ToText(TriggerSource source) noexcept
{
    return NameOf(kTriggerSources, static_cast<uint32_t>(source));
}

const wchar_t* ToText(PLLSource source) noexcept
{
    return NameOf(kPLLSources, static_cast<uint32_t>(source));
}

const wchar_t* ToText(EncoderResetSource source) noexcept
{
    return NameOf(kResetSources, static_cast<uint32_t>(source));
}

TriggerSource TriggerSourceFromId(uint32_t id)
{
    return static_cast<TriggerSource>(CheckedId(kTriggerSources, id, kInvalidTriggerSource));
}

TriggerSource TriggerSourceFromText(const wchar_t* text)
{
    return TriggerSourceFromId(IdOf(kTriggerSources, text));
}

PLLSource PLLSourceFromId(uint32_t id)
{
    return static_cast<PLLSource>(CheckedId(kPLLSources, id, kInvalidPLLSource));
}

PLLSource PLLSourceFromText(const wchar_t* text)
{
    return PLLSourceFromId(IdOf(kPLLSources, text));
}

EncoderResetSource EncoderResetSourceFromId(uint32_t id)
{
    return static_cast<EncoderResetSource>(CheckedId(kResetSources, id, kInvalidResetSource));
}

EncoderResetSource EncoderResetSourceFromText(const wchar_t* text)
{
    return EncoderResetSourceFromId(IdOf(kResetSources, text));
}

} // namespace CVynUSB3
