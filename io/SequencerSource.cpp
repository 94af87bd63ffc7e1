/*
 * Converts SequencerSource values to and from their texts and numeric ids through one table
 * indexed by the enumerator value. Both conversions into the enum raise the same argument error
 * for anything outside the three sources.
 */
#include "io/SequencerSource.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

namespace {

// The order must match the enumerator values: External 0, Software 1, FrameStart 2.
constexpr const wchar_t* kSourceTexts[kSequencerSourceCount] = {L"External", L"Software", L"FrameStart"};

[[noreturn]] void ThrowInvalidId()
{
    throw ArgumentException::FromSentence(L"Invalid SequencerSource id.");
}

} // namespace

const wchar_t* ToText(SequencerSource source) noexcept
{
    const auto id = static_cast<uint32_t>(source);
    return id < kSequencerSourceCount ? kSourceTexts[id] : L"";
}

SequencerSource SequencerSourceFromText(const wchar_t* text)
{
    // A null text skips the loop and falls through to the error.
    for (uint32_t id = 0; text != nullptr && id < kSequencerSourceCount; ++id)
        if (std::wcscmp(text, kSourceTexts[id]) == 0)
            return static_cast<SequencerSource>(id);
    ThrowInvalidId();
}

SequencerSource SequencerSourceFromId(uint32_t id)
{
    if (id >= kSequencerSourceCount)
        ThrowInvalidId();
    return static_cast<SequencerSource>(id);
}

} // namespace CVynUSB3
