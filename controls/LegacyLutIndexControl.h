#pragma once

#include "controls/Control.h"

#include <cstdint>

namespace CVynUSB3 {

// The LUT index of old firmware, kept in bits 23..12 of the Gamma control
// register (0xF0F00818); Gamma keeps its value in bits 11..0. Presence,
// range and capabilities are those of the LutIndex inquiry.
//
// Both controls cache the same register. So that neither writes the other's
// stale bits back, a write of the LUT index re-reads the register and applies
// only the bits it changes; and the word this control writes or refreshes
// becomes the Gamma control's copy too, since the camera moves the index
// itself (switching Gamma off sets it to 0) and Gamma's next write would
// otherwise send the old index back.
class LegacyLutIndexControl : public Control {
public:
    static constexpr uint32_t kGammaControlRegister = 0xF0F00818;

    // gamma: the control that owns the rest of the register, not owned; may
    // be null when no Gamma control caches it.
    LegacyLutIndexControl(IMessenger* device, ControlInquiry* inquiry, BasicControl* gamma = nullptr);

    uint32_t GetRegisterAddress() override;
    // The LUT index is the high value.
    void SetValue(uint32_t value) override;
    uint32_t GetValue() override;
    // Applies the bits this write changes to the word the camera holds now.
    void Write(uint32_t value, bool clearOnePush) override;
    void Refresh() override;

private:
    // Gamma's copy becomes the word just read or written.
    void ShareWithGamma();

    BasicControl* gamma_;
};

} // namespace CVynUSB3
