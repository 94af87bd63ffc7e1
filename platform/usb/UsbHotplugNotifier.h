#pragma once

#include "platform/usb/UsbTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace CVynUSB3::Platform {

struct UsbHotplugEvent {
    enum class Kind { Arrived, Removed };
    Kind kind = Kind::Arrived;
    // The device as it was listed when the change happened: an arrival
    // carries its new number, a removal the number it had.
    UsbDeviceEntry device;
};

using UsbHotplugHandler = std::function<void(const UsbHotplugEvent&)>;

namespace Detail {
class HotplugCore;
}

// Keeps a hot-plug handler installed; destroying or cancelling it removes
// the handler. After Cancel returns the handler is not running and never
// runs again, except when Cancel is called from inside the handler itself,
// whose current call then simply ends.
class UsbHotplugSubscription {
public:
    UsbHotplugSubscription() noexcept = default;
    UsbHotplugSubscription(UsbHotplugSubscription&& other) noexcept;
    UsbHotplugSubscription& operator=(UsbHotplugSubscription&& other) noexcept;
    UsbHotplugSubscription(const UsbHotplugSubscription&) = delete;
    UsbHotplugSubscription& operator=(const UsbHotplugSubscription&) = delete;
    ~UsbHotplugSubscription() { Cancel(); }

    void Cancel() noexcept;
    bool IsActive() const noexcept { return core_ != nullptr; }

private:
    friend class UsbHotplugNotifier;
    UsbHotplugSubscription(std::shared_ptr<Detail::HotplugCore> core, uint64_t id) noexcept
        : core_(std::move(core)), id_(id)
    {
    }

    std::shared_ptr<Detail::HotplugCore> core_;
    uint64_t id_ = 0;
};

// The one thread of a backend that delivers arrival and removal
// notifications. Posting only queues, so a backend may post under its own
// locks; handlers run on the notifier's thread with no lock held, in the
// order the events were posted. A handler's exception is swallowed.
class UsbHotplugNotifier {
public:
    // The thread name is cut to the 15 characters Linux keeps.
    explicit UsbHotplugNotifier(const std::string& threadName);
    // Delivers what was posted before, then ends the thread.
    ~UsbHotplugNotifier();
    UsbHotplugNotifier(const UsbHotplugNotifier&) = delete;
    UsbHotplugNotifier& operator=(const UsbHotplugNotifier&) = delete;

    UsbHotplugSubscription Subscribe(UsbHotplugHandler handler);
    void Post(UsbHotplugEvent event);
    // Returns when every event posted before the call has been delivered.
    // On the notifier's own thread it returns at once.
    void Flush();
    bool IsNotifierThread() const noexcept;

private:
    std::shared_ptr<Detail::HotplugCore> core_;
    std::thread thread_;
};

} // namespace CVynUSB3::Platform
