/*
 * Extends the basic control with value, auto and one-push access, taking ranges and float-ness
 * from the ControlInquiry. A value lives either in the absolute block or in bits of the control
 * word. The block is read and written at the block address plus kAbsoluteValue and cached in
 * absoluteValue_. The integer and float accessors cross-call each other depending on IsFloat.
 * Setters compare against the getter, check writability and range, then write the block or the
 * word.
 */
#include "controls/Control.h"

#include "controls/ControlInquiry.h"
#include "controls/ControlValueRules.h"
#include "controls/FeatureRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace Bits = FeatureRegisters::Control;

Control::Control(IMessenger* device, ControlInquiry* inquiry) : BasicControl(device, inquiry), controlInquiry_(inquiry)
{
}

bool Control::HasAbsoluteBlock()
{
    return controlInquiry_->HasAbsoluteRegister();
}

void Control::Refresh()
{
    auto lock = device_->Lock(true);
    BasicControl::Refresh();
    // The block value is forced too, so after Refresh both caches match the camera.
    if (HasAbsoluteBlock())
        ReadAbsoluteValue(true);
}

bool Control::GetAutoCapability()
{
    return controlInquiry_->GetAutoCapability();
}

bool Control::GetOnePushCapability()
{
    return controlInquiry_->GetOnePushCapability();
}

uint32_t Control::GetMax()
{
    return controlInquiry_->GetMax();
}

uint32_t Control::GetMin()
{
    return controlInquiry_->GetMin();
}

float Control::GetMaxFloat()
{
    return controlInquiry_->GetMaxFloat();
}

float Control::GetMinFloat()
{
    return controlInquiry_->GetMinFloat();
}

bool Control::IsFloat()
{
    return controlInquiry_->IsFloat();
}

bool Control::MustReadValue()
{
    if (!GlobalOptions::GetRegisterCacheEnabled())
        return true;
    // A read-only or auto-driven value can change on the camera, so the cache is bypassed; GetAuto
    // is asked only when the feature can do auto.
    return controlInquiry_->IsReadOnly() || (GetAutoCapability() && GetAuto());
}

void Control::EnsureReadable()
{
    if (!GetReadCapability())
        throw InvalidOperationException(GetName() + L" value cannot be read.");
}

// The writable and acquisition refusals of the value setters.
void Control::EnsureWritableNow()
{
    if (!controlInquiry_->GetWriteCapability())
        throw InvalidOperationException(GetName() + L" cannot be written.");
    if (!CanWriteNow())
        throw InvalidOperationException(String(L"Cannot set ") + GetName() + L" during acquisition.");
}

uint32_t Control::GetValue()
{
    auto lock = device_->Lock(true);
    if (IsFloat())
        return ControlValueRules::RoundToInteger(GetValueFloat());
    EnsureReadable();
    const bool force = MustReadValue();
    // With a block, the integer is the whole block quadlet, not bits of the control word.
    if (HasAbsoluteBlock()) {
        ReadAbsoluteValue(force);
        return absoluteValue_;
    }
    Read(force);
    return Bits::ValueOf(controlWord_);
}

float Control::GetValueFloat()
{
    auto lock = device_->Lock(true);
    // An integer feature's float view is its integer value, so the two getters never recurse into
    // each other.
    if (!IsFloat())
        return static_cast<float>(GetValue());
    EnsureReadable();
    ReadAbsoluteValue(MustReadValue());
    return ControlValueRules::FloatFromBits(absoluteValue_);
}

void Control::SetValue(uint32_t value)
{
    auto lock = device_->Lock(true);
    // A feature that cannot be read skips the comparison and is always written.
    if (GetReadCapability() && value == GetValue())
        return;
    if (IsFloat())
        throw InvalidOperationException(L"Float control: please use float accessor methods.");
    EnsureWritableNow();
    ControlValueRules::CheckIntegerRange(GetName(), value, GetMin(), GetMax());
    // An integer block value is written as it is, while SetValueFloat writes the float's bits.
    if (HasAbsoluteBlock())
        WriteAbsoluteValue(value);
    else
        Write(Bits::WithValue(controlWord_, value), true);
}

void Control::SetValueFloat(float value)
{
    auto lock = device_->Lock(true);
    if (GetReadCapability() && value == GetValueFloat())
        return;
    if (!IsFloat())
        throw InvalidOperationException(L"Integer control: please use int accessor methods.");
    EnsureWritableNow();
    ControlValueRules::CheckFloatRange(GetName(), value, GetMinFloat(), GetMaxFloat());
    WriteAbsoluteValue(ControlValueRules::BitsFromFloat(value));
}

bool Control::GetAuto()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    if (!GetAutoCapability())
        throw InvalidOperationException(GetName() + L" Auto unavailable.");
    Read(false);
    return (controlWord_ & Bits::kAuto) != 0;
}

void Control::SetAuto(bool on)
{
    auto lock = device_->Lock(true);
    if (on == GetAuto())
        return;
    EnsurePresent();
    if (!GetAutoCapability())
        throw InvalidOperationException(GetName() + L" Auto unavailable.");
    if (!CanWriteNow())
        throw InvalidOperationException(String(L"Cannot set ") + GetName() + L" Auto during acquisition.");
    Write(Bits::WithBit(controlWord_, Bits::kAuto, on), true);
    // The auto bit is written first; the refresh then picks up the value the camera settled on.
    if (!on && GlobalOptions::GetRegisterCacheEnabled())
        Refresh();
}

bool Control::OnePush()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    if (!GetOnePushCapability())
        throw InvalidOperationException(GetName() + L" OnePush unavailable.");
    if (!CanWriteNow())
        throw InvalidOperationException(String(L"Cannot do ") + GetName() + L" OnePush during acquisition.");
    // The one-push bit stays set, so this write starts the adjustment; the forced refresh then
    // shows whether the camera has already cleared it.
    Write(controlWord_ | Bits::kOnePush, false);
    Refresh();
    return (controlWord_ & Bits::kOnePush) == 0;
}

void Control::ReadAbsoluteValue(bool force)
{
    // Same cache rule as Read: without force and with the cache on, absoluteValue_ stays as it
    // was.
    if (!force && GlobalOptions::GetRegisterCacheEnabled())
        return;
    absoluteValue_ =
        device_->ReadQuadlet(controlInquiry_->GetAbsoluteRegisterAddress() + FeatureRegisters::kAbsoluteValue);
}

void Control::WriteAbsoluteValue(uint32_t value)
{
    device_->WriteQuadlet(controlInquiry_->GetAbsoluteRegisterAddress() + FeatureRegisters::kAbsoluteValue, value);
    absoluteValue_ = value;
}

uint32_t Control::GetHighValue()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureReadable();
    if (HasAbsoluteBlock())
        throw InvalidOperationException(L"Cannot get `high` value: `absolute` value is in use.");
    Read(false);
    return Bits::HighValueOf(controlWord_);
}

void Control::SetHighValue(uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureWritableNow();
    // Unlike SetValue, the range is checked before the absolute-block refusal, and an unchanged
    // value is still written.
    if (value < GetMin() || value > GetMax())
        throw ArgumentOutOfRangeException(GetName().CStr());
    if (HasAbsoluteBlock())
        throw InvalidOperationException(L"Cannot set `high` value: `absolute` value is in use.");
    Write(Bits::WithHighValue(controlWord_, value), true);
}

} // namespace CVynUSB3
