#pragma once

#include "controls/Control.h"

#include <cstdint>

namespace CVynUSB3 {

// The saturation thresholds of a polarisation camera, two 12-bit values in
// one control register: the minimum in bits 23..12 (the high value), the
// maximum in bits 11..0.
class PolarizedThresholdControl : public Control {
public:
    PolarizedThresholdControl(IMessenger* device, ControlInquiry* inquiry);

    // Switching is refused whenever the camera acquires, whatever control
    // bit 27 says: the false-colour palettes are chosen from this state
    // when acquisition starts.
    bool CanSwitchOnOffNow() override;

    virtual void SetThresholdMin(uint32_t value);
    virtual uint32_t GetThresholdMin();
    virtual void SetThresholdMax(uint32_t value);
    virtual uint32_t GetThresholdMax();
};

} // namespace CVynUSB3
