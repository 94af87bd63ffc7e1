#pragma once

#include "controls/CustomPeripheral.h"
#include "core/XmlNode.h"
#include "io/IStrobeControl.h"

#include <cstdint>

namespace CVynUSB3 {

// The strobe (custom peripheral 0 "StrobeControl"): +0 the start delay and
// +4 the end delay, each in bits 15..0 under its maximum in bits 31..16.
// Every operation takes the device lock and raises "StrobeControl control
// not available." without the peripheral. A delay is written whenever it is
// set, unchanged or not.
class StrobeControl : public IStrobeControl, public CustomPeripheral {
public:
    explicit StrobeControl(IMessenger* device);

    // The presence test; when present, both delays with their maxima and the
    // delay unit (unit-map id 88 when the camera has a unit map).
    void InquireAvailable() override;
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }
    void Refresh() { InquireAvailable(); }

    uint16_t GetStartDelay() override;
    // Above the maximum (65536 included): out of range for "StartDelay",
    // nothing written.
    void SetStartDelay(uint32_t value) override;
    uint16_t GetEndDelay() override;
    void SetEndDelay(uint32_t value) override;
    uint16_t GetMaxStartDelay() override;
    uint16_t GetMaxEndDelay() override;
    UnitInfo GetDelayUnitInfo() override;

    // "StartDelay" and "EndDelay" below the "Strobe" element.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode& element);

private:
    struct Delay {
        uint32_t offset;
        const wchar_t* name;
        uint16_t value = 0;
        uint16_t maximum = 0;
    };

    uint16_t GetDelay(Delay& delay);
    void SetDelay(Delay& delay, uint32_t value);
    uint16_t GetMaximum(const Delay& delay);

    Delay start_;
    Delay end_;
    UnitInfo delayUnit_;
};

} // namespace CVynUSB3
