#pragma once

#include "controls/BasicControl.h"

#include <cstdint>

namespace CVynUSB3 {

class ControlInquiry;

// The full control of a feature: integer or float value (in the control
// word or in the absolute-value block), auto mode, one-push and the second
// 12-bit value of two-valued features.
//
// With the register cache on, the value getters read the camera only for a
// read-only feature or one in auto mode; with it off they always read it.
class Control : public BasicControl {
public:
    Control(IMessenger* device, ControlInquiry* inquiry);

    // Also re-reads the absolute value when the feature has a block.
    void Refresh() override;

    virtual bool GetAutoCapability();
    virtual bool GetOnePushCapability();
    virtual uint32_t GetMax();
    virtual uint32_t GetMin();
    virtual float GetMaxFloat();
    virtual float GetMinFloat();
    // Order of checks: unchanged value (only for a readable feature, as
    // one that cannot be read cannot be compared), float control, writable,
    // acquisition, range. Then the block or bits 11..0 of the control word.
    virtual void SetValue(uint32_t value);
    // A float control's value rounds half up (see ControlValueRules).
    virtual uint32_t GetValue();
    // The same checks as SetValue; NaN is refused with the range message.
    virtual void SetValueFloat(float value);
    virtual float GetValueFloat();
    // Switching auto off with the register cache on re-reads the value the
    // camera reached.
    virtual void SetAuto(bool on);
    virtual bool GetAuto();
    // Starts a one-push adjustment; true when the camera already reports it
    // finished (bit 26 clear) on the re-read that follows.
    virtual bool OnePush();
    virtual bool IsFloat();
    virtual void ReadAbsoluteValue(bool force);
    virtual void WriteAbsoluteValue(uint32_t value);
    // Bits 23..12; not for a feature with an absolute block. No
    // unchanged-value shortcut.
    virtual void SetHighValue(uint32_t value);
    virtual uint32_t GetHighValue();

    // The cached block value (raw bits).
    uint32_t GetAbsoluteValueBits() const noexcept { return absoluteValue_; }
    ControlInquiry* GetInquiry() const noexcept { return controlInquiry_; }

protected:
    // Whether a value getter must read the camera.
    bool MustReadValue();
    bool HasAbsoluteBlock();
    void EnsureReadable();
    void EnsureWritableNow();

    ControlInquiry* controlInquiry_;
    uint32_t absoluteValue_ = 0;
};

} // namespace CVynUSB3
