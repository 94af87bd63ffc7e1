#pragma once

#include "controls/ControlAndInquiry.h"

namespace CVynUSB3 {

// The number of frames of an acquisition burst.
// It carries its own inquiry (index 14); its owner refreshes it with the
// camera through the combined Refresh (mask).
class FrameCounterControl : public ControlAndInquiry {
public:
    static constexpr uint8_t kInquiryIndex = 14;

    explicit FrameCounterControl(IMessenger* device);
};

} // namespace CVynUSB3
