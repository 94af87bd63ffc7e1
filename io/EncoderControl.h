#pragma once

#include "controls/CustomPeripheral.h"
#include "core/XmlNode.h"
#include "io/IEncoderControl.h"

#include <cstdint>

namespace CVynUSB3 {

// The quadrature encoder (custom peripheral 1 "Encoder"). Every write goes
// to the control word at +0; +4 says which lines may carry phases A and B,
// +8 is the position (16 bits wide unless control bit 15 says 32) and +12
// the reset capabilities, present when control bit 26 is set.
//
// Every operation takes the device lock and raises "Encoder unavailable."
// without the peripheral; the reset settings also raise "Encoder reset
// unavailable." without the reset. Direction and input setters always
// write; the reset setters write only a change. Reset writes the reset
// pulse (bit 27), which the cache never keeps. With the register cache off
// every access reads the control word first.
class EncoderControl : public IEncoderControl, public CustomPeripheral {
public:
    explicit EncoderControl(IMessenger* device);

    // The presence test; when present, the control word, the input lists
    // and, with the reset, its sources and lines.
    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }
    void Refresh() { InquireAvailable(); }

    bool GetInvertDirection() override;
    void SetInvertDirection(bool invert) override;
    bool GetIgnoreDirection() override;
    void SetIgnoreDirection(bool ignore) override;
    void Reset() override;
    uint8_t GetInputA() override;
    // Any line 0 to 15, not checked against the lists; a number past 15:
    // "Invalid value %u for InputA." (InputB, ResetExternalInput) for the
    // setter's argument.
    void SetInputA(uint32_t line) override;
    Array<uint8_t> GetAvailableInputsA() override;
    uint8_t GetInputB() override;
    void SetInputB(uint32_t line) override;
    Array<uint8_t> GetAvailableInputsB() override;
    // Read from the camera at every call.
    uint32_t GetCurrentPosition() override;
    bool GetResetAvailable() override;
    Array<EncoderResetSource> GetAvailableResetSources() override;
    // A control-word id of 2 or more raises "Invalid EncoderResetSource id.".
    EncoderResetSource GetResetSource() override;
    void SetResetSource(EncoderResetSource source) override;
    Array<uint8_t> GetAvailableResetExternalInputs() override;
    uint8_t GetResetExternalInput() override;
    void SetResetExternalInput(uint32_t line) override;
    bool GetDetectResetExternalInputEdge() override;
    void SetDetectResetExternalInputEdge(bool detect) override;
    bool GetInvertResetExternalInput() override;
    void SetInvertResetExternalInput(bool invert) override;

    // The encoder's keys below the "Encoder" element.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode& element);

private:
    // Raises "Encoder unavailable."; with `reset`, also "Encoder reset
    // unavailable.".
    void Ensure(bool reset);
    uint32_t ReadControl();
    void WriteControl(uint32_t word);
    bool TestBit(uint32_t bit, bool reset);
    void SetBit(uint32_t bit, bool set, bool onlyWhenChanged, bool reset);
    uint8_t GetField(uint32_t shift, bool reset);
    // A value wider than the field is refused for argument `name`.
    void SetField(uint32_t shift, uint32_t value, const wchar_t* name, bool onlyWhenChanged, bool reset);

    uint32_t control_ = 0;
    uint32_t inputCapabilities_ = 0;
    Array<uint8_t> inputsA_;
    Array<uint8_t> inputsB_;
    bool resetAvailable_ = false;
    Array<EncoderResetSource> resetSources_;
    Array<uint8_t> resetInputs_;
};

} // namespace CVynUSB3
