#pragma once

#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbHotplugNotifier.h"
#include "platform/usb/libusb/LibusbCalls.h"
#include "platform/usb/libusb/LibusbDeviceRoster.h"
#include "platform/usb/libusb/LibusbEventThread.h"
#include "platform/usb/libusb/LibusbSession.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace CVynUSB3::Platform {

// Real cameras through libusb-1.0: the devices that pass the filter, their
// first interface claimed per open, bulk and isochronous transfers completed
// on one event thread, hot-plug from libusb's callbacks where the system
// offers them (else a rescan every second), notifications on the thread
// "VynUsbHotplug". When libusb cannot start (no USB file system) the
// backend lists no device.
class LibusbBackend final : public UsbBackend {
public:
    explicit LibusbBackend(LibusbDeviceFilter filter,
                           std::shared_ptr<LibusbCalls> calls = MakeLibusbLibraryCalls());
    ~LibusbBackend() override;
    LibusbBackend(const LibusbBackend&) = delete;
    LibusbBackend& operator=(const LibusbBackend&) = delete;

    bool IsAvailable() const noexcept { return session_->IsReady(); }

    std::vector<UsbDeviceEntry> ListDevices() override;
    std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) override;
    UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler handler) override;
    std::wstring ExplainError(uint32_t error) const override;

private:
    static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                     void* self);
    void BetweenRounds();

    std::shared_ptr<LibusbSession> session_;
    UsbHotplugNotifier notifier_;
    LibusbDeviceRoster roster_;
    std::atomic<bool> rescan_{false};
    bool hotplugRegistered_ = false;
    libusb_hotplug_callback_handle hotplugHandle_{};
    std::chrono::steady_clock::time_point lastPoll_;
    std::optional<LibusbEventThread> eventThread_;
};

} // namespace CVynUSB3::Platform
