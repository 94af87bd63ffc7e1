/*
 * Joins a feature's inquiry and its control in one object, in a basic form and in a full form that
 * also answers auto, one-push, range and float queries. Each query override shown here forwards to
 * the inquiry base, so both sides answer from the one inquiry word that the refresh reads. The
 * using declarations make EnsurePresent and GetName resolve to the control side's members. They
 * also bring back the base Refresh overloads that declaring Refresh (mask) would otherwise hide.
 */
#pragma once

#include "controls/BasicControl.h"
#include "controls/BasicControlInquiry.h"
#include "controls/Control.h"
#include "controls/ControlInquiry.h"

#include <cstdint>

namespace CVynUSB3 {

// One object that is both the inquiry and the control of a feature. Its
// inquiry refresh also refreshes the control of a present feature. The
// queries both sides share answer from the inquiry; the control side keeps
// its own messages.
class BasicControlAndInquiry : public BasicControlInquiry, public BasicControl {
public:
    BasicControlAndInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex);

    // Overriding these in the combined class gives one answer through either base, and that answer
    // comes from the inquiry side.
    bool IsPresent() override { return BasicControlInquiry::IsPresent(); }
    bool GetReadCapability() override { return BasicControlInquiry::GetReadCapability(); }
    bool GetOnOffCapability() override { return BasicControlInquiry::GetOnOffCapability(); }
    bool IsSequencerManaged() override { return BasicControlInquiry::IsSequencerManaged(); }
    void Refresh(uint64_t presenceMask) override;
    void RefreshFromDevice() override;
    using BasicControl::EnsurePresent;
    using BasicControl::GetName;
    using BasicControl::Refresh;
};

// The full form over ControlInquiry, adding the range and float queries.
class ControlAndInquiry : public ControlInquiry, public Control {
public:
    ControlAndInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex);

    bool IsPresent() override { return ControlInquiry::IsPresent(); }
    bool GetReadCapability() override { return ControlInquiry::GetReadCapability(); }
    bool GetOnOffCapability() override { return ControlInquiry::GetOnOffCapability(); }
    bool IsSequencerManaged() override { return ControlInquiry::IsSequencerManaged(); }
    bool GetAutoCapability() override { return ControlInquiry::GetAutoCapability(); }
    bool GetOnePushCapability() override { return ControlInquiry::GetOnePushCapability(); }
    uint32_t GetMax() override { return ControlInquiry::GetMax(); }
    uint32_t GetMin() override { return ControlInquiry::GetMin(); }
    float GetMaxFloat() override { return ControlInquiry::GetMaxFloat(); }
    float GetMinFloat() override { return ControlInquiry::GetMinFloat(); }
    bool IsFloat() override { return ControlInquiry::IsFloat(); }
    void Refresh(uint64_t presenceMask) override;
    void RefreshFromDevice() override;
    using Control::EnsurePresent;
    using Control::GetName;
    using Control::Refresh;
};

} // namespace CVynUSB3
