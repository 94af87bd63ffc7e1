#pragma once

namespace CVynUSB3 {

// What a camera class adds to its video controller's acquisition switch.
// Both calls come under the device lock, on the thread that switches
// acquisition (also a closing, refreshing or re-initialising one).
class IAcquisitionSwitchHook {
public:
    // Acquisition is about to start: before any head starts. A failure
    // stops the start.
    virtual void OnAcquisitionStarting() = 0;
    // Acquisition has stopped: every head stopped, however the stop went.
    virtual void OnAcquisitionStopped() noexcept = 0;

protected:
    ~IAcquisitionSwitchHook() = default;
};

} // namespace CVynUSB3
