#pragma once

#include "controls/ISequencerRefreshable.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

class BasicControlInquiry;
class IMessenger;

// The control register of one feature, with its cached copy. With the
// register cache on (GlobalOptions) a getter answers from the copy; every
// write goes to the camera, then to the copy, and a write that fails leaves
// the copy as it was. Each ordinary write clears the one-push bit; the
// other bits are written back as they were. Setters accept an unchanged
// value before any refusal. Messages name the feature; an absent feature
// raises name + " unavailable.".
class BasicControl : public virtual ISequencerRefreshable {
public:
    // The inquiry describes the feature and is not owned.
    BasicControl(IMessenger* device, BasicControlInquiry* inquiry);
    BasicControl(const BasicControl&) = delete;
    BasicControl& operator=(const BasicControl&) = delete;
    ~BasicControl() override = default;

    virtual bool IsPresent();
    virtual bool GetReadCapability();
    virtual bool GetOnOffCapability();
    // True when control bit 27 is clear.
    virtual bool GetWriteCapabilityDuringAcquisition();
    virtual void EnsurePresent();
    virtual void SetOn(bool on);
    virtual bool GetOn();
    // Re-reads the control register, whatever the cache option.
    virtual void Refresh();
    virtual bool IsSequencerManaged();
    // Writable during acquisition, or the camera is not acquiring (bit 62
    // of its boot status clear).
    virtual bool CanWriteNow();
    // Whether SetOn may switch now; by default the write rule above.
    virtual bool CanSwitchOnOffNow() { return CanWriteNow(); }
    virtual void WriteOn(bool on);
    virtual uint32_t GetRegisterAddress();
    // Without force and with the register cache on, reads nothing.
    virtual void Read(bool force);
    virtual void Write(uint32_t value, bool clearOnePush);

    void RefreshIfSequencerManaged();
    void RefreshSequencerManaged() override { RefreshIfSequencerManaged(); }

    // The cached control word.
    uint32_t GetControlWord() const noexcept { return controlWord_; }
    // Takes the word that another control caching the same register has just
    // read from or written to the camera, saving a read of its own.
    void AdoptControlWord(uint32_t word) noexcept { controlWord_ = word; }
    const String& GetName() const noexcept;

protected:
    IMessenger* device_;
    BasicControlInquiry* inquiry_;
    uint32_t controlWord_ = 0;
};

} // namespace CVynUSB3
