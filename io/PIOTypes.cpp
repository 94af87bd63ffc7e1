#include "io/PIOTypes.h"

#include "core/Exception.h"

#include <cwchar>
#include <span>

namespace CVynUSB3 {

namespace {

constexpr const wchar_t* kDirections[] = {L"Input", L"Output"};
constexpr const wchar_t* kSources[] = {L"Manual",
                                       L"AcquisitionStartTrigger",
                                       L"FrameStartTrigger",
                                       L"LineStartTrigger",
                                       L"Exposure",
                                       L"Strobe",
                                       L"SensorReadout",
                                       L"AcquisitionStartTriggerReady",
                                       L"FrameStartTriggerReady",
                                       L"LineStartTriggerReady",
                                       L"ExposureEndTrigger",
                                       L"ExposureEndTriggerReady",
                                       L"UARTTx",
                                       L"BurstActive"};
static_assert(std::size(kSources) == kOutputSourceCount);

constexpr const wchar_t* kInvalidDirection = L"Invalid IODirection id.";
constexpr const wchar_t* kInvalidSource = L"Invalid OutputSource id.";

const wchar_t* PIONameOf(std::span<const wchar_t* const> names, uint32_t id) noexcept
{
    return id < names.size() ? names[id] : L"";
}

// The id of an exact name; the count when none matches.
uint32_t PIOIdOf(std::span<const wchar_t* const> names, const wchar_t* text) noexcept
{
    if (text == nullptr)
        return static_cast<uint32_t>(names.size());
    uint32_t id = 0;
    while (id < names.size() && std::wcscmp(text, names[id]) != 0)
        ++id;
    return id;
}

uint32_t CheckedPIOId(std::span<const wchar_t* const> names, uint32_t id, const wchar_t* refusal)
{
    const uint32_t kept = id & 0xFFu;
    if (kept >= names.size())
        throw ArgumentException::FromSentence(refusal);
    return kept;
}

} // namespace

const wchar_t* ToText(IODirection direction) noexcept
{
    return PIONameOf(kDirections, static_cast<uint32_t>(direction));
}

const wchar_t* ToText(OutputSource source) noexcept
{
    return PIONameOf(kSources, static_cast<uint32_t>(source));
}

IODirection IODirectionFromId(uint32_t id)
{
    return static_cast<IODirection>(CheckedPIOId(kDirections, id, kInvalidDirection));
}

IODirection IODirectionFromText(const wchar_t* text)
{
    return IODirectionFromId(PIOIdOf(kDirections, text));
}

OutputSource OutputSourceFromId(uint32_t id)
{
    return static_cast<OutputSource>(CheckedPIOId(kSources, id, kInvalidSource));
}

OutputSource OutputSourceFromText(const wchar_t* text)
{
    return OutputSourceFromId(PIOIdOf(kSources, text));
}

} // namespace CVynUSB3
