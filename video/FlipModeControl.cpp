/*
 * Wraps the camera's flip feature. Refresh builds the list of offered flips from the inquiry word,
 * and GetFlipMode decodes the low four bits of the control word. SetFlipMode checks the flip
 * against the list from the last refresh, does nothing when the word would not change, and
 * otherwise writes only if CanWriteNow allows it.
 */
#include "video/FlipModeControl.h"

#include "core/Exception.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint8_t kFlipInquiryIndex = 28;
constexpr uint32_t kModeBits = 0xFu;
constexpr uint32_t kModeCount = 4;

} // namespace

FlipModeControl::FlipModeControl(IMessenger* device, const IAcquisitionState* owner)
    : BasicControlAndInquiry(device, L"FlipMode", kFlipInquiryIndex), owner_(owner)
{
}

void FlipModeControl::Refresh(uint64_t presenceMask)
{
    // The lock is held across the base refresh and the rebuild, so the presence test and the
    // inquiry word are read in one locked span.
    auto lock = BasicControlInquiry::device_->Lock(true);
    BasicControlAndInquiry::Refresh(presenceMask);
    List<FlipMode> modes;
    // When the control is absent the new list stays empty, so flips from an earlier refresh are
    // dropped.
    if (IsPresent())
        for (uint32_t k = 0; k < kModeCount; ++k)
            if (((GetInquiryWord() >> k) & 1u) != 0)
                modes.PushBack(static_cast<FlipMode>(k));
    modes_ = Array<FlipMode>(modes);
}

FlipMode FlipModeControl::GetFlipMode()
{
    auto lock = BasicControl::device_->Lock(true);
    EnsurePresent();
    Read(false);
    // Only bits 3..0 are the flip; SetFlipMode keeps every other bit of the word as read.
    const uint32_t mode = controlWord_ & kModeBits;
    if (mode >= kModeCount)
        throw ArgumentException::FromSentence(L"Invalid FlipMode id.");
    return static_cast<FlipMode>(mode);
}

void FlipModeControl::SetFlipMode(FlipMode mode)
{
    auto lock = BasicControl::device_->Lock(true);
    EnsurePresent();
    bool offered = false;
    for (FlipMode available : modes_)
        offered = offered || available == mode;
    if (!offered)
        throw ArgumentException(L"FlipMode",
                                StringUtils::Format(L"Unsupported value %s for FlipMode.", ToText(mode)).CStr());
    // The current flip is accepted before the acquisition rule.
    Read(false);
    // For example, the control word 0x08000001 with flip 2 gives 0x08000002, keeping bit 27.
    const uint32_t word = (controlWord_ & ~kModeBits) | static_cast<uint32_t>(mode);
    if (word == controlWord_)
        return;
    if (!CanWriteNow())
        throw InvalidOperationException(L"Cannot set FlipMode during acquisition.");
    Write(word, true);
}

bool FlipModeControl::CanWriteNow()
{
    // A camera that takes writes during acquisition always allows the change; otherwise the write
    // is refused only while a non-null owner reports a running acquisition.
    if (GetWriteCapabilityDuringAcquisition())
        return true;
    return owner_ == nullptr || !owner_->IsAcquisitionRunning();
}

} // namespace CVynUSB3
