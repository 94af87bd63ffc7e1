/*
 * Converts the I/O direction and output-source enums to their names and back, using name tables
 * indexed by the enums' numeric ids. A text is first turned into an id, then goes through the same
 * checked id conversion as a raw id.
 */
#include "io/PIOTypes.h"

#include "io/EnumNames.h"

#include <iterator>

namespace CVynUSB3 {

namespace {

constexpr const wchar_t* kDirections[] = {L"Input", L"Output"};
// Position is the OutputSource id, so Manual is 0 and BurstActive is 13; a new enum value needs
// its name at the matching position.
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
// Fails the build when the table and kOutputSourceCount disagree in length.
static_assert(std::size(kSources) == kOutputSourceCount);

constexpr const wchar_t* kInvalidDirection = L"Invalid IODirection id.";
constexpr const wchar_t* kInvalidSource = L"Invalid OutputSource id.";

} // namespace

const wchar_t* ToText(IODirection direction) noexcept
{
    // The enum's underlying value is used directly as the table index.
    return EnumNames::NameOf(kDirections, static_cast<uint32_t>(direction));
}

const wchar_t* ToText(OutputSource source) noexcept
{
    return EnumNames::NameOf(kSources, static_cast<uint32_t>(source));
}

IODirection IODirectionFromId(uint32_t id)
{
    return static_cast<IODirection>(EnumNames::CheckedId(kDirections, id, kInvalidDirection));
}

IODirection IODirectionFromText(const wchar_t* text)
{
    // An unmatched text thus ends in the same "Invalid IODirection id." error as a bad raw id.
    return IODirectionFromId(EnumNames::IdOf(kDirections, text));
}

OutputSource OutputSourceFromId(uint32_t id)
{
    return static_cast<OutputSource>(EnumNames::CheckedId(kSources, id, kInvalidSource));
}

OutputSource OutputSourceFromText(const wchar_t* text)
{
    return OutputSourceFromId(EnumNames::IdOf(kSources, text));
}

} // namespace CVynUSB3
