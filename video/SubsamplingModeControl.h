#pragma once

#include "controls/CustomPeripheral.h"
#include "core/List.h"
#include "core/XmlNode.h"
#include "video/IVideoPeripheralControls.h"

#include <cstdint>

namespace CVynUSB3 {

// The subsampling mode (custom peripheral 17 "SubsamplingMode"): +0 the
// capability (bit 0 Sum offered, bit 1 Average offered), +4 the mode in its
// low byte (bits 3..0 the mode, the whole byte below 2). A mode byte of 2
// or more read from the camera raises "Invalid BinningMode id.". A change is
// refused while the camera acquires; setting the current mode writes
// nothing. Every operation takes the device lock; all but GetAvailableModes
// raise "SubsamplingMode control not available." without the peripheral.
class SubsamplingModeControl : public ISubsamplingModeControl, public CustomPeripheral {
public:
    explicit SubsamplingModeControl(IMessenger* device);

    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }

    // Read from the camera each time, without the availability check.
    Array<SubsamplingMode> GetAvailableModes() override;
    SubsamplingMode GetMode() override;
    // A mode not offered: the argument error "Subsampling".
    void SetMode(SubsamplingMode mode) override;

    // "Mode" in the controller's "SubsamplingMode" element.
    void ToXml(List<Xml::XmlNode>& children);
    void FromXml(const Xml::XmlNode* element);

private:
    void ReadMode(bool force);

    uint8_t mode_ = 0;
};

} // namespace CVynUSB3
