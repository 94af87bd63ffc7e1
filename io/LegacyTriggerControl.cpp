/*
 * Reads and writes the IIDC trigger mode word through the inherited control-and-inquiry machinery.
 * Each getter or setter takes the re-entrant device lock, checks presence, fetches the word
 * through ReadWord and edits one field with the masks from LegacyTriggerRegisters. SetSource and
 * SetMode check the requested value against lists that RefreshFromDevice builds from the inquiry
 * word. Before the first refresh both lists are empty and every value is refused. The delay
 * feature only adds a second control-word read to its refresh.
 */
#include "io/LegacyTriggerControl.h"

#include "core/Exception.h"
#include "core/List.h"
#include "core/Lock.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "io/LegacyTriggerRegisters.h"

#include <algorithm>

namespace CVynUSB3 {

namespace LegacyReg = LegacyTriggerRegisters;

// Hands the base the feature name and index; sources_ and modes_ start empty until
// RefreshFromDevice fills them.
LegacyTriggerControl::LegacyTriggerControl(IMessenger* device)
    : BasicControlAndInquiry(device, L"Trigger", LegacyReg::kTriggerIndex)
{
}

uint32_t LegacyTriggerControl::ReadWord()
{
    EnsurePresent();
    // Not forced: the base applies the cache rules to decide whether the camera is asked again,
    // and controlWord_ is returned as it stands afterwards.
    Read(false);
    return controlWord_;
}

bool LegacyTriggerControl::GetPolarityAvailable()
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    EnsurePresent();
    return (GetInquiryWord() & LegacyReg::kPolarityAvailable) != 0;
}

void LegacyTriggerControl::SetPolarity(bool polarity)
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    if (!GetPolarityAvailable())
        throw InvalidOperationException(L"TriggerPolarity unavailable.");
    // Read-modify-write: only bit 24 changes, and the source and mode fields are written back
    // exactly as read.
    const uint32_t word = ReadWord();
    Write(polarity ? (word | LegacyReg::kPolarity) : (word & ~LegacyReg::kPolarity), true);
}

bool LegacyTriggerControl::GetPolarity()
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    if (!GetPolarityAvailable())
        throw InvalidOperationException(L"TriggerPolarity unavailable.");
    return (ReadWord() & LegacyReg::kPolarity) != 0;
}

uint8_t LegacyTriggerControl::GetMode()
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    return static_cast<uint8_t>((ReadWord() & LegacyReg::kModeMask) >> LegacyReg::kModeShift);
}

void LegacyTriggerControl::SetMode(uint32_t mode)
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    EnsurePresent();
    // The list holds only ids 0 to 15, so a mode past the four-bit field fails here, before the
    // shift below could spill into the bits above 19.
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end())
        throw InvalidOperationException(StringUtils::Format(L"Mode %u unavailable.", mode));
    const uint32_t word = ReadWord();
    // Example: mode 3 on word 0x82E10000 clears bits 19..16 to give 0x82E00000, then ORs in
    // 0x00030000, giving 0x82E30000.
    Write((word & ~LegacyReg::kModeMask) | mode << LegacyReg::kModeShift, true);
}

uint8_t LegacyTriggerControl::GetSource()
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    return static_cast<uint8_t>((ReadWord() & LegacyReg::kSourceMask) >> LegacyReg::kSourceShift);
}

InvalidOperationException LegacyTriggerControl::SourceUnavailable(uint32_t source)
{
    return InvalidOperationException(StringUtils::Format(L"Source %u unavailable.", source));
}

void LegacyTriggerControl::SetSource(uint32_t source)
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    EnsurePresent();
    // Only ids 0 to 7 can be listed, so the three-bit field at 23..21 cannot overflow into the
    // polarity bit.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        throw SourceUnavailable(source);
    const uint32_t word = ReadWord();
    // Example: source 7, the software source, shifts to 0x00E00000 and fills the whole source
    // field.
    Write((word & ~LegacyReg::kSourceMask) | source << LegacyReg::kSourceShift, true);
}

void LegacyTriggerControl::RefreshFromDevice()
{
    CVynUSB3::Lock lock = BasicControl::device_->Lock(true);
    BasicControlAndInquiry::RefreshFromDevice();
    // An absent feature's inquiry word is 0: no source and no mode stay
    // from the last camera.
    const uint32_t inquiry = GetInquiryWord();
    // Example: inquiry 0x02818000 has bits 25, 23, 16 and 15 set, so the polarity is settable,
    // sources are [0, 7] (bits 23-0 and 23-7) and modes are [0] (bit 15-0).
    List<uint8_t> sources;
    for (uint32_t source = 0; source < LegacyReg::kSourceCount; ++source)
        if (LegacyReg::OffersSource(inquiry, source))
            sources.PushBack(static_cast<uint8_t>(source));
    List<uint8_t> modes;
    for (uint32_t mode = 0; mode < LegacyReg::kModeCount; ++mode)
        if (LegacyReg::OffersMode(inquiry, mode))
            modes.PushBack(static_cast<uint8_t>(mode));
    // Both members are replaced only after both loops finish, so no list from the previous camera
    // survives.
    sources_ = Array<uint8_t>(sources);
    modes_ = Array<uint8_t>(modes);
}

LegacyTriggerDelayControl::LegacyTriggerDelayControl(IMessenger* device)
    : ControlAndInquiry(device, L"TriggerDelay", LegacyReg::kTriggerDelayIndex)
{
}

void LegacyTriggerDelayControl::RefreshFromDevice()
{
    CVynUSB3::Lock lock = Control::device_->Lock(true);
    ControlAndInquiry::RefreshFromDevice();
    // Control::Refresh re-reads the control word on top of the combined refresh just done.
    if (IsPresent())
        Control::Refresh();
}

} // namespace CVynUSB3
