#pragma once

#include "controls/ICustomPeripheral.h"
#include "controls/UnitInfo.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's strobe timing as the trigger manager hands it out.
// GetAvailable is the public Available.
class IStrobeControl : public virtual ICustomPeripheral {
public:
    virtual uint16_t GetStartDelay() = 0;
    virtual void SetStartDelay(uint32_t value) = 0;
    virtual uint16_t GetEndDelay() = 0;
    virtual void SetEndDelay(uint32_t value) = 0;
    virtual uint16_t GetMaxStartDelay() = 0;
    virtual uint16_t GetMaxEndDelay() = 0;
    virtual UnitInfo GetDelayUnitInfo() = 0;
};

} // namespace CVynUSB3
