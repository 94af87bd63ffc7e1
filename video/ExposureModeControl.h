#pragma once

#include "controls/CustomPeripheral.h"
#include "core/Array.h"
#include "video/ExposureMode.h"

namespace CVynUSB3 {

// Which exposure modes the sensor offers (custom peripheral 14
// "ExposureMode"): mode k when bit 31 - k of the word at +4 is set. The
// mode itself is a setting of each video mode.
class ExposureModeControl : public CustomPeripheral {
public:
    explicit ExposureModeControl(IMessenger* device);

    // The presence test; when present, the list rebuilt from +4. A set bit
    // for a mode this library does not know raises "Invalid ExposureMode id."
    // and leaves the list as it was.
    void InquireAvailable() override;
    // "ExposureMode control not available." without the peripheral.
    Array<ExposureMode> GetAvailableModes();

private:
    Array<ExposureMode> modes_;
};

} // namespace CVynUSB3
