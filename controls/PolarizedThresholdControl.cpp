#include "controls/PolarizedThresholdControl.h"

#include "controls/FeatureRegisters.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

PolarizedThresholdControl::PolarizedThresholdControl(IMessenger* device, ControlInquiry* inquiry)
    : Control(device, inquiry)
{
}

void PolarizedThresholdControl::SetOn(bool on)
{
    auto lock = device_->Lock(true);
    if (on == GetOn())
        return;
    EnsurePresent();
    if (!GetOnOffCapability())
        throw InvalidOperationException(GetName() + L" cannot be switched on/off.");
    if ((device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) != 0)
        throw InvalidOperationException(String(L"Cannot switch ") + GetName() + L" on/off during acquisition.");
    WriteOn(on);
}

void PolarizedThresholdControl::SetThresholdMin(uint32_t value)
{
    SetHighValue(value);
}

uint32_t PolarizedThresholdControl::GetThresholdMin()
{
    return GetHighValue();
}

void PolarizedThresholdControl::SetThresholdMax(uint32_t value)
{
    SetValue(value);
}

uint32_t PolarizedThresholdControl::GetThresholdMax()
{
    return GetValue();
}

} // namespace CVynUSB3
