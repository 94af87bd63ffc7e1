#pragma once

namespace CVynUSB3 {

// The camera's register-set sequencer as the settings it manages see it:
// while it is enabled during acquisition, such a setting must not change,
// and after it the camera may show another page's values.
class ISequencerGuard {
public:
    virtual ~ISequencerGuard() = default;
    // Raises "Cannot change %s during acquisition when sequencer is
    // enabled." with the setting's name while the sequencer refuses.
    virtual void CheckCanChange(const wchar_t* settingName) = 0;
    // Acquisition has stopped, under the device lock: a sequencer that ran
    // may have left the camera on another page, whose registers the cached
    // copies of those settings must then follow.
    virtual void OnAcquisitionStopped() = 0;
};

} // namespace CVynUSB3
