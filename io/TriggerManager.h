#pragma once

#include "controls/FrameCounterControl.h"
#include "core/XmlNode.h"
#include "io/EncoderControl.h"
#include "io/ITriggerManager.h"
#include "io/PLLControl.h"
#include "io/StrobeControl.h"
#include "io/TriggerControl.h"

#include <array>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The trigger side of a full camera: the frame counter (the acquisition
// burst length), the software trigger, the four hardware triggers
// (acquisition start, frame start, line start, exposure end) and the strobe,
// PLL and encoder peripherals. It owns them all; the constructor reads
// nothing, and everything is unavailable until the first Refresh.
class TriggerManager : public virtual ITriggerManager {
public:
    static constexpr uint32_t kAcquisitionStart = 0;
    static constexpr uint32_t kFrameStart = 1;
    static constexpr uint32_t kLineStart = 2;
    static constexpr uint32_t kExposureEnd = 3;

    explicit TriggerManager(IMessenger* device);
    TriggerManager(const TriggerManager&) = delete;
    TriggerManager& operator=(const TriggerManager&) = delete;
    ~TriggerManager() override = default;

    // One write of the fire bit to 0xF0F0062C; nothing is read.
    void SoftwareTrigger() override;
    ITriggerControl& GetAcquisitionStartTrigger() override { return triggers_[kAcquisitionStart]; }
    bool GetAcquisitionBurstAvailable() override;
    uint32_t GetMinAcquisitionBurstLength() override;
    uint32_t GetMaxAcquisitionBurstLength() override;
    uint32_t GetAcquisitionBurstLength() override;
    // The frame counter's checks apply (range, writability, acquisition).
    void SetAcquisitionBurstLength(uint32_t length) override;
    ITriggerControl& GetFrameStartTrigger() override { return triggers_[kFrameStart]; }
    ITriggerControl& GetLineStartTrigger() override { return triggers_[kLineStart]; }
    ITriggerControl& GetExposureEndTrigger() override { return triggers_[kExposureEnd]; }
    IStrobeControl& GetStrobe() override { return strobe_; }
    IPLLControl& GetPLL() override { return pll_; }
    IEncoderControl& GetEncoder() override { return encoder_; }

    // Re-reads everything: with the camera's trigger bit (bit 2 of
    // 0xF0F00408) the software trigger, the triggers' presence and blocks
    // and the delay unit (unit-map id 72); without it every trigger and the
    // software trigger become unavailable. Then the strobe, the frame
    // counter, the PLL and the encoder, in that order. An error while the
    // triggers are read ends the refresh there.
    void Refresh();

    // The "TriggerManager" element's children: each trigger, "Encoder",
    // "PLL" and "Strobe" the camera has, and "AcquisitionBurstLength".
    void SaveXml(Xml::XmlNode& node);
    // Applies the parts present in the element and available now, in the
    // order of saving; elements of parts the camera lacks are ignored. An
    // absent element changes nothing; the first refusal ends the load.
    void LoadXml(const Xml::XmlNode* node);

    TriggerControl& GetTrigger(uint32_t index) { return triggers_.at(index); }

private:
    void RefreshTriggers(uint64_t presenceMask);

    IMessenger* device_;
    FrameCounterControl frameCounter_;
    bool softwareTriggerAvailable_ = false;
    std::array<TriggerControl, 4> triggers_;
    StrobeControl strobe_;
    PLLControl pll_;
    EncoderControl encoder_;
};

} // namespace CVynUSB3
