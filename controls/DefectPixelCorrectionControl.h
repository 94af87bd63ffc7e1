#pragma once

#include "controls/ControlAndInquiry.h"

namespace CVynUSB3 {

// Switches the camera's correction of its defect pixels on and off.
// It carries its own inquiry (index 31); its owner refreshes it with the
// camera through the combined Refresh (mask).
class DefectPixelCorrectionControl : public ControlAndInquiry {
public:
    static constexpr uint8_t kInquiryIndex = 31;

    explicit DefectPixelCorrectionControl(IMessenger* device);
};

} // namespace CVynUSB3
