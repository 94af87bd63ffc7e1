#pragma once

#include "io/IBasicTriggerManager.h"
#include "io/LegacyTriggerControl.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The trigger of the reduced camera through the IIDC trigger features. The
// IIDC source field holds 7 (software) or an external input's number, so
// External and the stored external input stand together for one source:
// selecting External writes the stored input, and while Software is
// selected the stored input is only remembered. The lists and the stored
// input are guarded by the device lock. The constructor reads nothing.
class BasicTriggerManager : public virtual IBasicTriggerManager {
public:
    explicit BasicTriggerManager(IMessenger* device);
    BasicTriggerManager(const BasicTriggerManager&) = delete;
    BasicTriggerManager& operator=(const BasicTriggerManager&) = delete;
    ~BasicTriggerManager() override = default;

    bool GetAvailable() override;
    void SetEnabled(bool enable) override;
    bool GetEnabled() override;
    void SetDelay(uint32_t delay) override;
    uint16_t GetDelay() override;
    uint16_t GetMaxDelay() override;
    bool GetDelayAvailable() override;
    void SetInvertExternalInput(bool invert) override;
    bool GetInvertExternalInput() override;
    void SetMode(uint32_t mode) override;
    uint8_t GetMode() override;
    void SetSource(TriggerSource source) override;
    TriggerSource GetSource() override;
    uint8_t GetExternalInput() override;
    void SetExternalInput(uint32_t input) override;
    Array<uint8_t> GetAvailableModes() override;
    Array<TriggerSource> GetAvailableSources() override;
    Array<uint8_t> GetAvailableExternalInputs() override;
    void SoftwareTrigger() override;
    // The trigger feature, and when the camera has it the lists (rebuilt,
    // never appended to), the stored input (the current source, or 0 while
    // Software is selected) and the delay. Without it the lists are empty.
    void Refresh() override;

    LegacyTriggerControl& GetTriggerControl() noexcept { return trigger_; }
    LegacyTriggerDelayControl& GetDelayControl() noexcept { return delay_; }

private:
    // Lock held: "Trigger unavailable.", then "TriggerDelay unavailable.".
    void EnsureDelay();

    IMessenger* device_;
    LegacyTriggerControl trigger_;
    LegacyTriggerDelayControl delay_;
    uint8_t storedInput_ = 0;
    Array<TriggerSource> sources_;
    Array<uint8_t> inputs_;
};

} // namespace CVynUSB3
