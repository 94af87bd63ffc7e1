#pragma once

#include "calibration/IFlashCapable.h"

#include <cstdint>

namespace CVynUSB3 {

class IDevice;
class IFlashCalibrationStep;
class UserConfig;

// The camera's flash as one: each operation runs the user set's step, then
// the calibration's, each only where that part is present and able to do it
// (decided before anything is written). Neither able: "Save operation
// unavailable.", "Load operation unavailable." or "Erase operation
// unavailable.". An error of the user set's step ends the operation before
// the calibration's. The device lock is held across both steps (and, for a
// load, which refreshes the camera, the camera-list mutex before it).
class FlashCapable : public virtual IFlashCapable {
public:
    // Reads nothing. Either part may be null (absent).
    FlashCapable(IDevice* device, UserConfig* userConfig, IFlashCalibrationStep* calibration);
    FlashCapable(const FlashCapable&) = delete;
    FlashCapable& operator=(const FlashCapable&) = delete;

    void Save(uint16_t index) override;
    void Load(uint16_t index) override;
    bool GetEraseAvailable() override;
    void Erase(uint16_t index) override;
    // The user set's highest index ("User configuration unavailable."
    // without user sets).
    uint16_t GetMaxFlashIndex() override;

    // The camera hands over its calibration when it has one; null: none.
    void SetCalibration(IFlashCalibrationStep* calibration) noexcept { calibration_ = calibration; }

private:
    bool UserSetsPresent();
    bool CalibrationLoadSave();
    bool UserSetErase();
    bool CalibrationErase();

    IDevice* device_;
    UserConfig* userConfig_;
    IFlashCalibrationStep* calibration_;
};

} // namespace CVynUSB3
