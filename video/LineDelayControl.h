#pragma once

#include "controls/CustomPeripheral.h"
#include "core/List.h"
#include "core/XmlNode.h"
#include "video/IVideoPeripheralControls.h"

#include <cstdint>

namespace CVynUSB3 {

// The line-delay integration of a linear camera (custom peripheral 7
// "LineDelayIntegration"): one control word at +0, bit 1 enabled, bit 0
// the direction (set: Reverse); other bits are kept. A change is refused
// while the camera acquires; writing what the camera holds writes nothing
// and is never refused. Every operation takes the device lock and raises
// "LineDelayIntegration control not available." without the peripheral.
class LineDelayControl : public ILineDelayControl, public CustomPeripheral {
public:
    explicit LineDelayControl(IMessenger* device);

    // The presence test; when present, the control word read from the camera.
    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }

    void SetEnabled(bool enabled) override;
    bool GetEnabled() override;
    // Any value but Reverse clears bit 0.
    void SetDirection(LineDelayDirection direction) override;
    LineDelayDirection GetDirection() override;

    // The control word: from the camera when forced or the cache is off.
    void Read(bool force);
    // Nothing when equal to the cached word; "Cannot modify LineDelay
    // settings during acquisition." while the camera acquires.
    void Write(uint32_t value);

    // "Enabled" and "Direction" in the controller's "LineDelay" element.
    void ToXml(List<Xml::XmlNode>& children);
    void FromXml(const Xml::XmlNode* element);

private:
    uint32_t controlWord_ = 0;
};

} // namespace CVynUSB3
