/*
 * Shares the Gamma control register with the Gamma control. The LUT index goes through the high
 * value. A write merges only its changed bits into a freshly read word, and every word written or
 * refreshed is handed to Gamma through AdoptControlWord.
 */
#include "controls/LegacyLutIndexControl.h"

#include "controls/FeatureRegisters.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

LegacyLutIndexControl::LegacyLutIndexControl(IMessenger* device, ControlInquiry* inquiry, BasicControl* gamma)
    : Control(device, inquiry), gamma_(gamma)
{
}

uint32_t LegacyLutIndexControl::GetRegisterAddress()
{
    return kGammaControlRegister;
}

void LegacyLutIndexControl::SetValue(uint32_t value)
{
    SetHighValue(value);
}

uint32_t LegacyLutIndexControl::GetValue()
{
    return GetHighValue();
}

void LegacyLutIndexControl::Write(uint32_t value, bool clearOnePush)
{
    // Held across the re-read, the write and the hand-over to Gamma.
    auto lock = device_->Lock(true);
    // The cached word may predate a Gamma write; only the bits this write
    // means to change come from it.
    const uint32_t changed = value ^ controlWord_;
    // changed must be taken from the old cache before this read replaces it. Example: cache 0x5123
    // and value 0x7123 give changed 0x2000; if the camera now holds 0x5456, merged is 0x7456, with
    // index 7 and Gamma's 0x456 kept.
    Read(true);
    uint32_t merged = (controlWord_ & ~changed) | (value & changed);
    if (clearOnePush)
        merged &= ~FeatureRegisters::Control::kOnePush;
    // Any one-push clearing was already applied to merged, so the base call gets false.
    Control::Write(merged, false);
    ShareWithGamma();
}

void LegacyLutIndexControl::Refresh()
{
    auto lock = device_->Lock(true);
    Control::Refresh();
    ShareWithGamma();
}

void LegacyLutIndexControl::ShareWithGamma()
{
    if (gamma_ != nullptr)
        gamma_->AdoptControlWord(controlWord_);
}

} // namespace CVynUSB3
