#pragma once

#include "controls/CustomPeripheral.h"
#include "video/IVideoPeripheralControls.h"

#include <cstdint>

namespace CVynUSB3 {

// The test-pattern generator (custom peripheral 6 "PatternGenerator"):
// +0 information (bits 31..24 version, which must be 0), +4 capability (the
// generator is usable only when bits 31..16 are not all 0), +8 control
// (bit 0 enabled, other bits kept). Switching it is never refused during
// acquisition. Every operation takes the device lock and raises
// "PatternGenerator control not available." without a usable generator.
class PatternGenControl : public IPatternGenControl, public CustomPeripheral {
public:
    explicit PatternGenControl(IMessenger* device);

    // The presence test; a generator of another version or without its
    // capability bits is marked not available.
    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }

    // Always writes the control word.
    void SetEnabled(bool enabled) override;
    bool GetEnabled() override;

private:
    uint32_t information_ = 0;
    uint32_t capability_ = 0;
    uint32_t control_ = 0;
};

} // namespace CVynUSB3
