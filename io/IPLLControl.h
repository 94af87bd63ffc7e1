/*
 * Declares the PLL settings a host uses: a source among those offered, an external input line, and
 * a divisor and a multiplier, each with a minimum and maximum, plus a lock status. It extends
 * ICustomPeripheral, which supplies presence and refresh.
 */
#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"
#include "io/TriggerTypes.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's PLL as the trigger manager hands it out. GetAvailable is the
// public Available.
class IPLLControl : public virtual ICustomPeripheral {
public:
    virtual Array<PLLSource> GetAvailableSources() = 0;
    virtual PLLSource GetSource() = 0;
    virtual void SetSource(PLLSource source) = 0;
    virtual Array<uint8_t> GetAvailableExternalInputs() = 0;
    virtual uint8_t GetExternalInput() = 0;
    // The setters take 32-bit numbers while the values and bounds are 16-bit, so an implementation
    // can refuse oversized numbers instead of truncating them.
    virtual void SetExternalInput(uint32_t line) = 0;
    virtual uint16_t GetMaxDivisor() = 0;
    virtual uint16_t GetMinDivisor() = 0;
    virtual uint16_t GetDivisor() = 0;
    virtual void SetDivisor(uint32_t value) = 0;
    virtual uint16_t GetMaxMultiplier() = 0;
    virtual uint16_t GetMinMultiplier() = 0;
    virtual uint16_t GetMultiplier() = 0;
    virtual void SetMultiplier(uint32_t value) = 0;
    virtual bool GetLocked() = 0;
};

} // namespace CVynUSB3
