#pragma once

#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "io/TriggerTypes.h"

#include <cstdint>

namespace CVynUSB3 {

// One hardware trigger of the camera, as the trigger manager hands it out.
// Every operation takes the device lock; all but GetAvailable raise
// "<name> Trigger unavailable." on a trigger the camera does not have, the
// ...Available queries included.
class ITriggerControl {
public:
    virtual ~ITriggerControl() = default;

    virtual bool GetAvailable() = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool enable) = 0;
    virtual TriggerSource GetSource() = 0;
    virtual void SetSource(TriggerSource source) = 0;
    virtual bool GetDelayAvailable() = 0;
    virtual uint16_t GetDelay() = 0;
    virtual void SetDelay(uint32_t value) = 0;
    virtual uint16_t GetMaxDelay() = 0;
    virtual bool GetEncoderDelayAvailable() = 0;
    virtual uint16_t GetEncoderDelay() = 0;
    virtual void SetEncoderDelay(uint32_t value) = 0;
    virtual uint16_t GetMaxEncoderDelay() = 0;
    virtual bool GetEncoderIntervalAvailable() = 0;
    virtual uint16_t GetEncoderInterval() = 0;
    virtual void SetEncoderInterval(uint32_t value) = 0;
    virtual uint16_t GetMaxEncoderInterval() = 0;
    virtual uint16_t GetMinEncoderInterval() = 0;
    virtual uint8_t GetExternalInput() = 0;
    virtual void SetExternalInput(uint32_t line) = 0;
    virtual bool GetDetectExternalInputEdge() = 0;
    virtual void SetDetectExternalInputEdge(bool detect) = 0;
    virtual bool GetInvertExternalInput() = 0;
    virtual void SetInvertExternalInput(bool invert) = 0;
    virtual bool GetTriggerErrorsAvailable() = 0;
    virtual uint16_t GetTriggerErrors() = 0;
    virtual Array<TriggerSource> GetAvailableSources() = 0;
    virtual Array<uint8_t> GetAvailableExternalInputs() = 0;
    virtual UnitInfo GetDelayUnitInfo() = 0;
};

} // namespace CVynUSB3
