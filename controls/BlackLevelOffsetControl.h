#pragma once

#include "controls/ControlAndInquiry.h"

namespace CVynUSB3 {

// The offset added to every pixel's black level, with an auto mode.
// It carries its own inquiry (index 30); its owner refreshes it with the
// camera through the combined Refresh (mask).
class BlackLevelOffsetControl : public ControlAndInquiry {
public:
    static constexpr uint8_t kInquiryIndex = 30;

    explicit BlackLevelOffsetControl(IMessenger* device);
};

} // namespace CVynUSB3
