#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The light-meter region of the current video mode, the region whose
// brightness the camera's automatic exposure and white balance measure.
// Whoever knows the current mode answers for it.
class ILightMeterRegion {
public:
    virtual ~ILightMeterRegion() = default;
    // Whether the current mode offers the region.
    virtual bool HasLightMeterROI() = 0;
    virtual void SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY) = 0;
    virtual void SetLightMeterROIStartX(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROIStartX() = 0;
    virtual void SetLightMeterROIStartY(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROIStartY() = 0;
    virtual void SetLightMeterROISizeX(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROISizeX() = 0;
    virtual void SetLightMeterROISizeY(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROISizeY() = 0;
};

} // namespace CVynUSB3
