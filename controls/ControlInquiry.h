#pragma once

#include "controls/BasicControlInquiry.h"

#include <cstdint>

namespace CVynUSB3 {

// The full inquiry of a feature: its capabilities, its range (integer, or a
// float's bits for a float control) and the address of its absolute-value
// block, all read at refresh.
class ControlInquiry : public BasicControlInquiry {
public:
    ControlInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex);
    ControlInquiry(IMessenger* device, uint32_t featureId);

    // The base refresh; then, for a present feature, the block address and
    // the range: a writable feature's from its block (raw bits) or its
    // inquiry word; otherwise 0..4095, 0..0xFFFFFFFF for an integer in a
    // block, or the smallest normal to the largest finite float. An absent
    // feature keeps what it had.
    void Refresh(uint64_t presenceMask) override;
    // Readable and not writable.
    bool IsReadOnly() override;

    virtual bool GetAutoCapability();
    virtual bool GetWriteCapability();
    virtual bool GetOnePushCapability();
    // An absent feature has no range: "%s NOT available.", as for its
    // capabilities (the stored one is whatever an earlier refresh left).
    // A float control raises "Float control: please use float accessor methods.".
    virtual uint32_t GetMax();
    virtual uint32_t GetMin();
    // Absent: "%s NOT available."; an integer control raises "Integer
    // control: please use int accessor methods.".
    virtual float GetMaxFloat();
    virtual float GetMinFloat();
    virtual bool IsFloat();
    // Bit 30 of the cached word, without the presence test.
    virtual bool HasAbsoluteRegister();
    virtual uint32_t GetAbsoluteRegisterAddress();

    // Replaces the stored maximum, under the device lock: the compatibility
    // rule that gives old firmware's LUT index its range keeps the minimum.
    void SetMax(uint32_t maximum);

private:
    void EnsureInteger();
    void EnsureFloat();

    uint32_t absoluteRegisterAddress_ = 0;
    uint32_t maximum_ = 0xFFFFFFFF;
    uint32_t minimum_ = 0;
};

} // namespace CVynUSB3
