#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"

#include <cstdint>

namespace CVynUSB3 {

// A profilometer camera's profile settings: an upper threshold, a lower
// threshold on each side of a split column, and a precision among those
// the camera offers.
class IProfilometerControl : public virtual ICustomPeripheral {
public:
    virtual uint16_t GetMaxThreshold() = 0;
    virtual uint16_t GetMinThreshold() = 0;
    virtual uint16_t GetUpperThreshold() = 0;
    virtual void SetUpperThreshold(uint16_t value) = 0;
    virtual uint16_t GetLeftLowerThreshold() = 0;
    virtual void SetLeftLowerThreshold(uint16_t value) = 0;
    virtual uint16_t GetRightLowerThreshold() = 0;
    virtual void SetRightLowerThreshold(uint16_t value) = 0;
    virtual uint16_t GetLowerThresholdSplitColumn() = 0;
    virtual void SetThresholds(uint16_t leftLower, uint16_t rightLower, uint16_t upper) = 0;
    virtual void SetLowerThresholdSplitColumn(uint16_t value) = 0;
    virtual Array<uint8_t> GetAvailablePrecisions() = 0;
    virtual void SetPrecision(uint32_t value) = 0;
    virtual uint8_t GetPrecision() = 0;
};

} // namespace CVynUSB3
