#pragma once

namespace CVynUSB3 {

// The camera's register-set sequencer as the settings it manages see it:
// while it is enabled during acquisition, such a setting must not change.
class ISequencerGuard {
public:
    virtual ~ISequencerGuard() = default;
    // Raises "Cannot change %s during acquisition when sequencer is
    // enabled." with the setting's name while the sequencer refuses.
    virtual void CheckCanChange(const wchar_t* settingName) = 0;
};

} // namespace CVynUSB3
