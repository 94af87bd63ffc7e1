#pragma once

#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbHotplugNotifier.h"
#include "sim/SimUsbPort.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Sim {

// The simulated USB bus: a backend of the USB layer whose devices are
// simulated ports that the host or a test plugs in and unplugs at any time,
// also in the middle of a transfer. Devices are listed in plug-in order.
// Transfers complete on the bus's own thread ("VynSimUsbXfer"), or on the
// camera's streaming thread for the transfers its frame filled when that
// thread is idle; hot-plug notifications on the notifier thread
// ("VynSimHotplug").
class SimBus final : public Platform::UsbBackend {
public:
    SimBus();
    // Unplugs every device, completes what is pending and delivers the
    // notifications already posted.
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Appends the device to the list; raises InvalidOperationException when
    // it is plugged in already.
    void Plug(const std::shared_ptr<SimUsbPort>& port);
    // Removes the device: its pending transfers fail with
    // UsbError::DeviceNotConnected. Nothing when it is not plugged in here.
    void Unplug(const SimUsbPort& port);
    bool IsPlugged(const SimUsbPort& port) const;
    // Returns when every notification posted so far has been delivered.
    void FlushNotifications();
    // Holds finished transfers back until resumed, as a slow host
    // controller would: the host's waits then last until Resume.
    void PauseCompletions();
    void ResumeCompletions();

    std::vector<Platform::UsbDeviceEntry> ListDevices() override;
    std::unique_ptr<Platform::UsbPortConnection> Open(uint32_t number, uint32_t& error) override;
    Platform::UsbHotplugSubscription SubscribeHotplug(Platform::UsbHotplugHandler handler) override;

private:
    class CompletionQueue;
    class Connection;
    struct Slot {
        std::shared_ptr<SimUsbPort> port;
        uint64_t instanceId;
        uint64_t session;
    };
    Platform::UsbDeviceEntry EntryLocked(size_t index) const;

    // Shared with the pipes: a device thread may be draining it as the bus goes.
    std::shared_ptr<CompletionQueue> completions_;
    Platform::UsbHotplugNotifier notifier_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    uint64_t nextInstanceId_ = 1;
};

} // namespace CVynUSB3::Sim
