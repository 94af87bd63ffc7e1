#pragma once

#include "controls/ControlPresence.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The inquiry register of one image feature: whether the camera has it and
// what it can do. The inquiry word is read at each refresh and trusted in
// between. Every query takes the device lock (a closed camera raises
// "Camera not connected."); a query about an absent feature raises
// "%s NOT available." with the feature's name.
class BasicControlInquiry {
public:
    BasicControlInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex);
    // The name and inquiry index of a public feature id; an id outside the
    // feature table raises ArgumentException "Invalid Feature id.".
    BasicControlInquiry(IMessenger* device, uint32_t featureId);
    BasicControlInquiry(const BasicControlInquiry&) = delete;
    BasicControlInquiry& operator=(const BasicControlInquiry&) = delete;
    virtual ~BasicControlInquiry() = default;

    virtual bool IsPresent();
    virtual bool GetReadCapability();
    virtual bool GetOnOffCapability();
    virtual bool IsSequencerManaged();
    // Clears the cached word, then reads it when the feature's bit of the
    // presence mask is set.
    virtual void Refresh(uint64_t presenceMask);
    // Refresh with the mask read from the camera.
    virtual void RefreshFromDevice();
    virtual bool IsReadOnly();
    virtual uint32_t GetInquiryAddress();

    // The presence bits of the cached word, without the lock.
    ControlPresence GetPresence() const noexcept;
    void EnsurePresent();

    const String& GetName() const noexcept { return name_; }
    uint8_t GetInquiryIndex() const noexcept { return inquiryIndex_; }
    IMessenger* GetDevice() const noexcept { return device_; }
    // The cached inquiry word; the setter lets the compatibility rules for
    // old firmware amend it (under the device lock).
    uint32_t GetInquiryWord() const noexcept { return inquiryWord_; }
    void SetInquiryWord(uint32_t word);

    // (0xF0F00404 << 32) | 0xF0F00408, under the device lock.
    static uint64_t ReadFeaturePresenceMask(IMessenger* device);

protected:
    // Lock; EnsurePresent; the bit of the cached word.
    bool TestCapability(uint32_t bit);

    IMessenger* device_;
    String name_;
    uint8_t inquiryIndex_;
    uint32_t inquiryWord_ = 0;
};

} // namespace CVynUSB3
