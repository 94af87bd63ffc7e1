/*
 * Reads and writes one feature's control register through the messenger and keeps the last word in
 * controlWord_. Presence and capabilities come from the inquiry. Getters take the device lock,
 * check presence, then call Read(false), which leaves the cached word untouched while the register
 * cache is on. Setters compare with the getter first and go through Write, which updates the cache
 * only after the camera write returns.
 */
#include "controls/BasicControl.h"

#include "controls/BasicControlInquiry.h"
#include "controls/FeatureRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace Bits = FeatureRegisters::Control;

BasicControl::BasicControl(IMessenger* device, BasicControlInquiry* inquiry) : device_(device), inquiry_(inquiry) {}

const String& BasicControl::GetName() const noexcept
{
    return inquiry_->GetName();
}

bool BasicControl::IsPresent()
{
    return inquiry_->IsPresent();
}

bool BasicControl::GetReadCapability()
{
    return inquiry_->GetReadCapability();
}

bool BasicControl::GetOnOffCapability()
{
    return inquiry_->GetOnOffCapability();
}

bool BasicControl::IsSequencerManaged()
{
    return inquiry_->IsSequencerManaged();
}

void BasicControl::EnsurePresent()
{
    if (!IsPresent())
        throw InvalidOperationException(GetName() + L" unavailable.");
}

bool BasicControl::GetWriteCapabilityDuringAcquisition()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    Read(false);
    // With the cache on, this tests the word last read or written, not a fresh one.
    return (controlWord_ & Bits::kNotWritableDuringAcquisition) == 0;
}

bool BasicControl::CanWriteNow()
{
    if (GetWriteCapabilityDuringAcquisition())
        return true;
    // Reached only when the feature refuses writes during acquisition; then the camera must not be
    // acquiring.
    return (device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) == 0;
}

bool BasicControl::GetOn()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    Read(false);
    return (controlWord_ & Bits::kOn) != 0;
}

void BasicControl::SetOn(bool on)
{
    auto lock = device_->Lock(true);
    if (on == GetOn())
        return;
    EnsurePresent();
    if (!GetOnOffCapability())
        throw InvalidOperationException(GetName() + L" cannot be switched on/off.");
    if (!CanSwitchOnOffNow())
        throw InvalidOperationException(String(L"Cannot switch ") + GetName() + L" on/off during acquisition.");
    WriteOn(on);
}

void BasicControl::WriteOn(bool on)
{
    // Only the on bit changes; the rest of the cached word is written back with the one-push bit
    // cleared.
    Write(Bits::WithBit(controlWord_, Bits::kOn, on), true);
}

void BasicControl::Refresh()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    Read(true);
}

void BasicControl::RefreshIfSequencerManaged()
{
    auto lock = device_->Lock(true);
    if (IsSequencerManaged())
        Refresh();
}

uint32_t BasicControl::GetRegisterAddress()
{
    return FeatureRegisters::ControlAddress(inquiry_->GetInquiryIndex());
}

void BasicControl::Read(bool force)
{
    if (!force && GlobalOptions::GetRegisterCacheEnabled())
        return;
    controlWord_ = device_->ReadQuadlet(GetRegisterAddress());
}

void BasicControl::Write(uint32_t value, bool clearOnePush)
{
    // The one-push bit is masked off so an ordinary write never starts an adjustment; OnePush
    // passes false to keep it.
    if (clearOnePush)
        value &= ~Bits::kOnePush;
    device_->WriteQuadlet(GetRegisterAddress(), value);
    controlWord_ = value;
}

} // namespace CVynUSB3
