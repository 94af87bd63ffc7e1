#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The calibration data's part of a camera-level flash save, load or erase,
// as the camera-level flash operations ask for it. Each call is made under
// the device lock, after the user set's own step.
class IFlashCalibrationStep {
public:
    virtual ~IFlashCalibrationStep() = default;
    // The calibration peripheral is present.
    virtual bool GetAvailable() = 0;
    // It can save its data to flash and load it back.
    virtual bool GetLoadSaveAvailable() = 0;
    // It can erase its data in flash.
    virtual bool GetEraseAvailable() = 0;
    virtual void Save(uint16_t index) = 0;
    virtual void Load(uint16_t index) = 0;
    virtual void Erase(uint16_t index) = 0;
};

} // namespace CVynUSB3
