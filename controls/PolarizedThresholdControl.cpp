/*
 * Maps the minimum and maximum thresholds onto the high and low values of the inherited Control
 * word. It refuses on/off while the camera's boot status shows it acquiring.
 */
#include "controls/PolarizedThresholdControl.h"

#include "controls/FeatureRegisters.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

PolarizedThresholdControl::PolarizedThresholdControl(IMessenger* device, ControlInquiry* inquiry)
    : Control(device, inquiry)
{
}

bool PolarizedThresholdControl::CanSwitchOnOffNow()
{
    // Only the acquiring flag is tested; other boot-status bits do not matter.
    return (device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) == 0;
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
    // Both thresholds share one word, so each setter goes through Control's handling of its own
    // half.
    SetValue(value);
}

uint32_t PolarizedThresholdControl::GetThresholdMax()
{
    return GetValue();
}

} // namespace CVynUSB3
