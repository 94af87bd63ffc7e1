#pragma once

#include "core/Array.h"
#include "io/TriggerTypes.h"

#include <cstdint>

namespace CVynUSB3 {

// The reduced camera's trigger, in the vocabulary of the full triggers: a
// source of External (with a numbered external input) or Software, an
// inversion flag, a mode and a delay. Every operation takes the device
// lock; all but GetAvailable and Refresh raise "Trigger unavailable." on a
// camera without the trigger, and the delay operations then raise
// "TriggerDelay unavailable." on one without the delay.
class IBasicTriggerManager {
public:
    virtual bool GetAvailable() = 0;
    virtual void SetEnabled(bool enable) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetDelay(uint32_t delay) = 0;
    virtual uint16_t GetDelay() = 0;
    virtual uint16_t GetMaxDelay() = 0;
    virtual bool GetDelayAvailable() = 0;
    virtual void SetInvertExternalInput(bool invert) = 0;
    virtual bool GetInvertExternalInput() = 0;
    virtual void SetMode(uint32_t mode) = 0;
    virtual uint8_t GetMode() = 0;
    // External selects the stored external input, Software the software
    // trigger; a source not among the available ones (PLL and the encoder's
    // always) is refused as by the full camera's triggers: an argument error
    // for "Source", "Trigger source %s unavailable.".
    virtual void SetSource(TriggerSource source) = 0;
    virtual TriggerSource GetSource() = 0;
    // While Software is selected, the input is only remembered for the
    // next switch to External; a number past the source field (8 and more)
    // is refused either way.
    virtual uint8_t GetExternalInput() = 0;
    virtual void SetExternalInput(uint32_t input) = 0;
    virtual Array<uint8_t> GetAvailableModes() = 0;
    virtual Array<TriggerSource> GetAvailableSources() = 0;
    virtual Array<uint8_t> GetAvailableExternalInputs() = 0;
    // "Software trigger unavailable." when the camera has no software
    // source; neither the selected source nor the on switch matter.
    virtual void SoftwareTrigger() = 0;
    virtual ~IBasicTriggerManager() = default;
    // At each open.
    virtual void Refresh() = 0;
};

} // namespace CVynUSB3
