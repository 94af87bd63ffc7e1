#pragma once

#include "controls/ControlAndInquiry.h"
#include "core/Array.h"
#include "core/Exception.h"

#include <cstdint>

namespace CVynUSB3 {

// The IIDC "Trigger" feature (inquiry index 12): its polarity, mode and
// source in the mode word, with the sources and modes the camera offers.
// Every operation takes the device lock; all but the two list getters raise
// "Trigger unavailable." when the camera lacks the feature. The mode word
// follows the register cache rules of every control.
class LegacyTriggerControl : public BasicControlAndInquiry {
public:
    explicit LegacyTriggerControl(IMessenger* device);

    bool GetPolarityAvailable();
    // "TriggerPolarity unavailable." when it cannot be set; written even
    // when unchanged.
    void SetPolarity(bool polarity);
    bool GetPolarity();
    uint8_t GetMode();
    // "Mode %u unavailable." for a mode the camera does not offer (a number
    // past the mode field included).
    void SetMode(uint32_t mode);
    uint8_t GetSource();
    // "Source %u unavailable." for a source the camera does not offer (a
    // number past the source field included).
    void SetSource(uint32_t source);
    static InvalidOperationException SourceUnavailable(uint32_t source);
    // As found at the last refresh, ascending; empty for an absent feature.
    const Array<uint8_t>& GetAvailableSources() const noexcept { return sources_; }
    const Array<uint8_t>& GetAvailableModes() const noexcept { return modes_; }

    // The combined refresh, then the lists from the inquiry word.
    void RefreshFromDevice() override;

private:
    // Lock held; present; the mode word per the cache rules.
    uint32_t ReadWord();

    Array<uint8_t> sources_;
    Array<uint8_t> modes_;
};

// The IIDC "TriggerDelay" feature (inquiry index 13): an integer control.
class LegacyTriggerDelayControl : public ControlAndInquiry {
public:
    explicit LegacyTriggerDelayControl(IMessenger* device);

    // The combined refresh; a present feature's control word is then read
    // once more. An absent feature reads nothing more (and opening a camera
    // without it does not fail).
    void RefreshFromDevice() override;
};

} // namespace CVynUSB3
