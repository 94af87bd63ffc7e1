#pragma once

namespace CVynUSB3 {

// What the parts built on a device (the streaming controller, the camera
// composition) add to opening and closing it. The device owns the hooks
// object: it is built after the device's own parts and destroyed, in the
// device's destructor, after nothing but the device's owner can reach the
// device any more and before its ports close.
//
// Every hook runs with the device lock held, on the thread that opens,
// closes, refreshes or re-initialises the device: a host thread, or the
// hot-plug manager's thread when a camera comes or goes. Apart from Close,
// the camera-list mutex is held too; during a re-initialisation also the
// transaction mutex. A hook must therefore not wait for a thread that needs
// the device lock.
class IDeviceHooks {
public:
    virtual ~IDeviceHooks() = default;

    // Acquisition of every head stops; `initializing` marks a
    // re-initialisation. Also called on a closed device by Close. An error
    // raised here does not keep the camera open: a close or an open of
    // another camera closes the ports all the same and raises the error
    // afterwards.
    virtual void OnDeviceClosing(bool initializing) = 0;
    // The device has read the camera's revision and firmware version.
    virtual void OnDeviceInfoRead() = 0;
    // After the device's own part of opening (ports, interface settings,
    // the camera-ready wait, capabilities, identity): every part reads the
    // camera again. `initialize` marks a re-initialisation.
    virtual void OnOpened(bool initialize) = 0;
    // The streaming settings return to their defaults (after an open or a
    // re-initialisation, not after a refresh).
    virtual void ResetStreamingDefaults() = 0;
};

// Hooks that add nothing: a device without streaming.
class NoDeviceHooks final : public IDeviceHooks {
public:
    void OnDeviceClosing(bool) override {}
    void OnDeviceInfoRead() override {}
    void OnOpened(bool) override {}
    void ResetStreamingDefaults() override {}
};

} // namespace CVynUSB3
