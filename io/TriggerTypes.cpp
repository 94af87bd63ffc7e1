/*
 * Converts the three source enums to and from text through one name table each, where an entry's
 * position is the enum's numeric id. Text is first turned into an id by IdOf and then passes
 * through the same CheckedId call as a numeric id, so both routes share one validation and one
 * error message per enum.
 */
#include "io/TriggerTypes.h"

#include "io/EnumNames.h"

namespace CVynUSB3 {

namespace {

// Table order is the id order: External at 0 through EncoderOnce at 4, matching the enum values.
// Reordering these breaks both the register ids and the settings-file texts.
constexpr const wchar_t* kTriggerSources[] = {L"External", L"Software", L"PLL", L"Encoder", L"EncoderOnce"};
constexpr const wchar_t* kPLLSources[] = {L"External", L"EncoderTick"};
constexpr const wchar_t* kResetSources[] = {L"External", L"Software"};

// These messages are handed to CheckedId and become the error text for a bad id or a bad name.
constexpr const wchar_t* kInvalidTriggerSource = L"Invalid TriggerSource id.";
constexpr const wchar_t* kInvalidPLLSource = L"Invalid PLLSource id.";
constexpr const wchar_t* kInvalidResetSource = L"Invalid EncoderResetSource id.";

} // namespace

const wchar_t* ToText(TriggerSource source) noexcept
{
    return EnumNames::NameOf(kTriggerSources, static_cast<uint32_t>(source));
}

const wchar_t* ToText(PLLSource source) noexcept
{
    return EnumNames::NameOf(kPLLSources, static_cast<uint32_t>(source));
}

const wchar_t* ToText(EncoderResetSource source) noexcept
{
    return EnumNames::NameOf(kResetSources, static_cast<uint32_t>(source));
}

TriggerSource TriggerSourceFromId(uint32_t id)
{
    return static_cast<TriggerSource>(EnumNames::CheckedId(kTriggerSources, id, kInvalidTriggerSource));
}

TriggerSource TriggerSourceFromText(const wchar_t* text)
{
    return TriggerSourceFromId(EnumNames::IdOf(kTriggerSources, text));
}

PLLSource PLLSourceFromId(uint32_t id)
{
    return static_cast<PLLSource>(EnumNames::CheckedId(kPLLSources, id, kInvalidPLLSource));
}

PLLSource PLLSourceFromText(const wchar_t* text)
{
    return PLLSourceFromId(EnumNames::IdOf(kPLLSources, text));
}

EncoderResetSource EncoderResetSourceFromId(uint32_t id)
{
    return static_cast<EncoderResetSource>(EnumNames::CheckedId(kResetSources, id, kInvalidResetSource));
}

EncoderResetSource EncoderResetSourceFromText(const wchar_t* text)
{
    return EncoderResetSourceFromId(EnumNames::IdOf(kResetSources, text));
}

} // namespace CVynUSB3
