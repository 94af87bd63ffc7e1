#pragma once

#include "controls/Control.h"

#include <cstdint>

namespace CVynUSB3 {

// White balance keeps two 12-bit values in one control register: U/B in
// bits 23..12 (the high value) and V/R in bits 11..0. When the feature's
// integer minimum is not 0 the camera limits the ratio of the two to 4.
class WhiteBalanceControl : public Control {
public:
    WhiteBalanceControl(IMessenger* device, ControlInquiry* inquiry);

    // The control refresh; then the ratio limit follows the minimum.
    void Refresh() override;

    virtual void SetWhiteBalanceVR(uint32_t value);
    virtual uint32_t GetWhiteBalanceVR();
    virtual void SetWhiteBalanceUB(uint32_t value);
    virtual uint32_t GetWhiteBalanceUB();

    bool IsRatioLimited() const noexcept { return ratioLimited_; }

private:
    // Refuses a pair whose larger value exceeds four times the smaller.
    void CheckRatio(uint32_t newValue, uint32_t otherValue) const;

    bool ratioLimited_ = false;
};

} // namespace CVynUSB3
