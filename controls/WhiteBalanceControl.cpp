/*
 * Adds setters and getters for the generic control's two white balance values. It also adds a
 * ratio check that Refresh switches on from the feature's minimum; until Refresh has run, no pair
 * is refused.
 */
#include "controls/WhiteBalanceControl.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {
constexpr uint32_t kMaximumRatio = 4;
}

WhiteBalanceControl::WhiteBalanceControl(IMessenger* device, ControlInquiry* inquiry) : Control(device, inquiry) {}

void WhiteBalanceControl::Refresh()
{
    auto lock = device_->Lock(true);
    Control::Refresh();
    ratioLimited_ = GetMin() != 0;
}

void WhiteBalanceControl::CheckRatio(uint32_t newValue, uint32_t otherValue) const
{
    if (!ratioLimited_)
        return;
    // 64 bits: four times a block value may not fit in 32.
    const uint64_t wanted = newValue;
    const uint64_t other = otherValue;
    // With the other value at 100, 400 passes and 401 is refused; a value of 0 refuses any nonzero
    // partner.
    if (wanted > kMaximumRatio * other || other > kMaximumRatio * wanted)
        throw ArgumentException::FromSentence(
            StringUtils::Format(L"The ratio between VR and UB cannot exceed %u.", kMaximumRatio).CStr());
}

void WhiteBalanceControl::SetWhiteBalanceUB(uint32_t value)
{
    auto lock = device_->Lock(true);
    // The check and the write happen under one device lock, so another setter cannot change the
    // other value between them.
    if (ratioLimited_)
        CheckRatio(value, GetValue());
    SetHighValue(value);
}

uint32_t WhiteBalanceControl::GetWhiteBalanceUB()
{
    return GetHighValue();
}

void WhiteBalanceControl::SetWhiteBalanceVR(uint32_t value)
{
    auto lock = device_->Lock(true);
    if (ratioLimited_)
        CheckRatio(value, GetHighValue());
    SetValue(value);
}

uint32_t WhiteBalanceControl::GetWhiteBalanceVR()
{
    return GetValue();
}

} // namespace CVynUSB3
