#pragma once

#include "controls/CustomPeripheral.h"
#include "core/XmlNode.h"
#include "io/IPLLControl.h"

#include <cstdint>

namespace CVynUSB3 {

// The PLL (custom peripheral 2 "PLLControl"): +0 the control word (source in
// bits 23..20, input line in 19..16, Locked in bit 0), +4 the capabilities,
// +8 the ratio (Divisor in bits 31..16, Multiplier in 15..0: the reverse of
// the strobe and trigger words), +12 and +16 the divisor and multiplier
// limits (minimum high, maximum low).
//
// Every operation takes the device lock; all but GetLocked raise
// "PLLControl unavailable." without the peripheral. Every setter is a
// read-modify-write (the read skipped when the register cache is on) that
// writes even an unchanged word, but for a source or input line that the
// camera holds without offering it: that one is taken and left as it is,
// not written back. GetLocked reads the camera every time,
// whatever the register cache, and answers false without the PLL.
class PLLControl : public IPLLControl, public CustomPeripheral {
public:
    explicit PLLControl(IMessenger* device);

    // The presence test; when present, the capabilities, control word,
    // limits and ratio.
    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }
    // The PLL's own text: "PLLControl unavailable.".
    void EnsureAvailable() override;
    void Refresh() { InquireAvailable(); }

    Array<PLLSource> GetAvailableSources() override;
    // A control-word id of 2 or more raises "Invalid PLLSource id.".
    PLLSource GetSource() override;
    // Neither offered nor held: "PLL source %s unavailable." for argument
    // "Source".
    void SetSource(PLLSource source) override;
    Array<uint8_t> GetAvailableExternalInputs() override;
    uint8_t GetExternalInput() override;
    // Not among the available lines (256 included): "Invalid value %u for
    // ExternalInput.".
    void SetExternalInput(uint32_t line) override;
    uint16_t GetMaxDivisor() override;
    uint16_t GetMinDivisor() override;
    uint16_t GetDivisor() override;
    // Outside the limits (65536 included): the must-not-exceed or
    // cannot-be-lower detail for argument "Divisor"; the same for
    // "Multiplier".
    void SetDivisor(uint32_t value) override;
    uint16_t GetMaxMultiplier() override;
    uint16_t GetMinMultiplier() override;
    uint16_t GetMultiplier() override;
    void SetMultiplier(uint32_t value) override;
    bool GetLocked() override;

    // "Source", "ExternalInput" (when External is offered), "Multiplier" and
    // "Divisor" below the "PLL" element.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode& element);

private:
    struct Limits {
        uint16_t minimum = 0;
        uint16_t maximum = 0;
    };

    uint32_t ReadControl();
    uint32_t ReadRatio();
    void WriteControl(uint32_t word);
    void WriteRatio(uint32_t word);
    static void CheckLimits(uint32_t value, const Limits& limits, const wchar_t* name);

    Array<PLLSource> sources_;
    Array<uint8_t> inputs_;
    uint32_t control_ = 0;
    Limits divisor_;
    Limits multiplier_;
    uint32_t ratio_ = 0;
};

} // namespace CVynUSB3
