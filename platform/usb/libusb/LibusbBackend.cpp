/*
 * Builds the libusb backend from a session, a hot-plug notifier and a roster of the devices that
 * pass the filter, then starts an event thread that is given BetweenRounds as its callback.
 * OnHotplug only raises a flag. BetweenRounds rescans the roster when that flag is set or, when no
 * hot-plug callback is registered, once a second has passed since the last scan. ListDevices and
 * Open both go through the roster.
 */
#include "platform/usb/libusb/LibusbBackend.h"

#include "platform/usb/libusb/LibusbConnection.h"

namespace CVynUSB3::Platform {
namespace {

constexpr auto kPollInterval = std::chrono::seconds(1);

} // namespace

LibusbBackend::LibusbBackend(LibusbDeviceFilter filter, std::shared_ptr<LibusbCalls> calls)
    : session_(std::make_shared<LibusbSession>(std::move(calls))), notifier_("VynUsbHotplug"),
      roster_(session_, filter, notifier_)
{
    // When the session is not ready, no callback, scan or event thread is started; ListDevices and
    // Open check IsReady themselves.
    if (!session_->IsReady())
        return;
    LibusbCalls& libusb = session_->Calls();
    if (libusb.HasHotplug()) {
        // Events are asked for only for the filter's vendor, with any product and class. A
        // non-zero result leaves hotplugRegistered_ false, so BetweenRounds falls back to polling.
        hotplugRegistered_ =
            libusb.HotplugRegisterCallback(session_->Context(),
                                           LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
                                           filter.vendorId, LIBUSB_HOTPLUG_MATCH_ANY,
                                           LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, this, &hotplugHandle_) == 0;
    }
    roster_.Refresh(); // before anyone subscribes: the present devices are no arrivals
    lastPoll_ = std::chrono::steady_clock::now();
    // Started last, because BetweenRounds reads lastPoll_ and the roster from the event thread.
    eventThread_.emplace(*session_, [this] { BetweenRounds(); });
}

LibusbBackend::~LibusbBackend()
{
    if (hotplugRegistered_)
        session_->Calls().HotplugDeregisterCallback(session_->Context(), hotplugHandle_);
    // Resetting here, in the body, ends all calls into BetweenRounds before any member is
    // destroyed.
    eventThread_.reset();
}

int LIBUSB_CALL LibusbBackend::OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* self)
{
    // Inside libusb's event handling no device may be opened: rescan after the round.
    static_cast<LibusbBackend*>(self)->rescan_.store(true);
    return 0;
}

void LibusbBackend::BetweenRounds()
{
    const auto now = std::chrono::steady_clock::now();
    // With lastPoll_ 0.4 s ago nothing happens; at 1.0 s a rescan runs.
    const bool pollDue = !hotplugRegistered_ && now - lastPoll_ >= kPollInterval;
    // The flag is cleared before Refresh, so an event arriving during the scan sets it again and
    // triggers one more rescan later.
    if (rescan_.exchange(false) || pollDue) {
        lastPoll_ = now;
        roster_.Refresh();
    }
}

std::vector<UsbDeviceEntry> LibusbBackend::ListDevices()
{
    if (!session_->IsReady())
        return {};
    return roster_.Refresh();
}

std::unique_ptr<UsbPortConnection> LibusbBackend::Open(uint32_t number, uint32_t& error)
{
    // Reference returns the device with an added reference, or null for a number past the list.
    libusb_device* device = session_->IsReady() ? roster_.Reference(number) : nullptr;
    if (device == nullptr) {
        error = UsbError::DeviceNotConnected;
        return nullptr;
    }
    std::unique_ptr<LibusbConnection> connection = LibusbConnection::Open(session_, device, error);
    // The connection takes its own reference in its constructor, so the roster's reference is
    // dropped here whether Open succeeded or failed.
    session_->Calls().UnrefDevice(device);
    return connection;
}

UsbHotplugSubscription LibusbBackend::SubscribeHotplug(UsbHotplugHandler handler)
{
    return notifier_.Subscribe(std::move(handler));
}

std::wstring LibusbBackend::ExplainError(uint32_t error) const
{
    return session_->GetAdvice(error);
}

} // namespace CVynUSB3::Platform
