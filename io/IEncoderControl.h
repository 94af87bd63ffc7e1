/*
 * Declares the encoder operations a host uses: direction, the A and B phase lines, position, reset
 * and the reset's external input. It extends ICustomPeripheral, so presence and refresh come from
 * there. Each setting pairs a getter and a setter with a list of permitted values where the camera
 * reports one.
 */
#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"
#include "io/TriggerTypes.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's quadrature encoder as the trigger manager hands it out.
// GetAvailable is the public Available.
class IEncoderControl : public virtual ICustomPeripheral {
public:
    virtual bool GetInvertDirection() = 0;
    virtual void SetInvertDirection(bool invert) = 0;
    virtual bool GetIgnoreDirection() = 0;
    virtual void SetIgnoreDirection(bool ignore) = 0;
    // In EncoderControl this sends a one-time pulse; the pulse is never returned by the getters.
    virtual void Reset() = 0;
    virtual uint8_t GetInputA() = 0;
    // The setters take 32-bit lines, so an implementation can refuse numbers that a uint8_t would
    // truncate.
    virtual void SetInputA(uint32_t line) = 0;
    virtual Array<uint8_t> GetAvailableInputsA() = 0;
    virtual uint8_t GetInputB() = 0;
    virtual void SetInputB(uint32_t line) = 0;
    virtual Array<uint8_t> GetAvailableInputsB() = 0;
    // Width comes from the control word: 16 bits unless the wide-position bit is set.
    virtual uint32_t GetCurrentPosition() = 0;
    virtual bool GetResetAvailable() = 0;
    // These are meaningful only when GetResetAvailable is true.
    virtual Array<EncoderResetSource> GetAvailableResetSources() = 0;
    virtual EncoderResetSource GetResetSource() = 0;
    virtual void SetResetSource(EncoderResetSource source) = 0;
    virtual Array<uint8_t> GetAvailableResetExternalInputs() = 0;
    virtual uint8_t GetResetExternalInput() = 0;
    virtual void SetResetExternalInput(uint32_t line) = 0;
    virtual bool GetDetectResetExternalInputEdge() = 0;
    virtual void SetDetectResetExternalInputEdge(bool detect) = 0;
    virtual bool GetInvertResetExternalInput() = 0;
    virtual void SetInvertResetExternalInput(bool invert) = 0;
};

} // namespace CVynUSB3
