/*
 * Stands in for the libusb calls, with tests plugging and unplugging devices and finishing
 * transfers by hand. Each opaque pointer it hands out is the address of one of its own Device or
 * Handle records, or of context_. All state sits under one mutex. A submitted transfer stays in
 * inFlight_ until Complete, CompleteIso, a cancel or an unplug gives it back. Giving back only
 * queues the callback in events_, and HandleEventsTimeout runs it later without the lock. changed_
 * wakes both WaitForInFlight and HandleEventsTimeout, and the counters let tests find leaked
 * transfers, handles and references.
 */
#include "FakeLibusb.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace VynTest {
namespace {

// Builds a USB string descriptor: a total-length byte, the string type, then each UTF-16 unit low
// byte first, cut to the caller's length. For example, u"AB" gives {6, 3, 'A', 0, 'B', 0}, and
// with length 4 only the first four bytes are copied and 4 is returned.
int WriteString(const std::u16string& text, unsigned char* data, int length)
{
    std::vector<unsigned char> bytes{static_cast<unsigned char>(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    const int n = std::min(length, static_cast<int>(bytes.size()));
    std::memcpy(data, bytes.data(), static_cast<size_t>(n));
    return n;
}

} // namespace

FakeLibusb::~FakeLibusb() = default;

// The id is the index in devices_, and records are never removed, so ids stay valid. unique_ptr
// keeps each Device at a fixed address while the vector grows, because that address is the
// libusb_device pointer. Addresses count up from nextAddress_.
int FakeLibusb::Plug(FakeUsbDevice device)
{
    std::lock_guard lock(mutex_);
    auto entry = std::make_unique<Device>(Device{static_cast<int>(devices_.size()), std::move(device), nextAddress_++});
    devices_.push_back(std::move(entry));
    QueueHotplugLocked(*devices_.back(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return devices_.back()->id;
}

// The record stays, marked absent, so handed-out pointers still resolve. Matching transfers are
// collected first and removed afterwards, because erasing from inFlight_ during the loop would
// break the iteration. An unknown id throws from at().
void FakeLibusb::Unplug(int id, bool endsTransfers)
{
    std::lock_guard lock(mutex_);
    Device& device = *devices_.at(static_cast<size_t>(id));
    device.present = false;
    if (endsTransfers) {
        std::vector<libusb_transfer*> ended;
        for (libusb_transfer* transfer : inFlight_) {
            if (HandleOf(transfer->dev_handle).device == &device)
                ended.push_back(transfer);
        }
        for (libusb_transfer* transfer : ended) {
            RemoveInFlightLocked(transfer);
            GiveBackLocked(transfer, LIBUSB_TRANSFER_NO_DEVICE);
        }
    }
    QueueHotplugLocked(device, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
}

// Returns the earliest submitted transfer on that endpoint without removing it, or nullptr if none
// appears within 5 seconds.
libusb_transfer* FakeLibusb::WaitForInFlight(uint8_t endpoint)
{
    std::unique_lock lock(mutex_);
    libusb_transfer* found = nullptr;
    changed_.wait_for(lock, std::chrono::seconds(5), [&] {
        auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                               [&](libusb_transfer* t) { return t->endpoint == endpoint; });
        found = it != inFlight_.end() ? *it : nullptr;
        return found != nullptr;
    });
    return found;
}

// Throws for a transfer that was already given back or never submitted. At most transfer->length
// bytes are copied: with length 512 and 600 bytes of data, actual_length becomes 512.
void FakeLibusb::Complete(libusb_transfer* transfer, libusb_transfer_status status, std::span<const uint8_t> data)
{
    std::lock_guard lock(mutex_);
    if (!RemoveInFlightLocked(transfer))
        throw std::logic_error("completing a transfer that is not in flight");
    const size_t n = std::min(data.size(), static_cast<size_t>(transfer->length));
    if (n > 0)
        std::memcpy(transfer->buffer, data.data(), n);
    transfer->actual_length = static_cast<int>(n);
    GiveBackLocked(transfer, status);
}

// Packets sit back to back at their declared lengths, and the offset advances by packet.length,
// not by what was copied. With two 100-byte packets and data of 30 and 120 bytes, 30 bytes land at
// 0 and 100 at 100. Packets without data get actual_length 0.
void FakeLibusb::CompleteIso(libusb_transfer* transfer, const std::vector<std::vector<uint8_t>>& packets)
{
    std::lock_guard lock(mutex_);
    if (!RemoveInFlightLocked(transfer))
        throw std::logic_error("completing a transfer that is not in flight");
    size_t offset = 0;
    for (int i = 0; i < transfer->num_iso_packets; ++i) {
        libusb_iso_packet_descriptor& packet = transfer->iso_packet_desc[i];
        const std::vector<uint8_t> none;
        const std::vector<uint8_t>& data = static_cast<size_t>(i) < packets.size() ? packets[static_cast<size_t>(i)] : none;
        const size_t n = std::min<size_t>(data.size(), packet.length);
        if (n > 0)
            std::memcpy(transfer->buffer + offset, data.data(), n);
        packet.actual_length = static_cast<unsigned int>(n);
        packet.status = LIBUSB_TRANSFER_COMPLETED;
        offset += packet.length;
    }
    transfer->actual_length = 0; // as libusb leaves it for isochronous transfers
    GiveBackLocked(transfer, LIBUSB_TRANSFER_COMPLETED);
}

// While held, accepted cancels keep their transfers in inFlight_ and queue no callback.
void FakeLibusb::HoldCancels()
{
    std::lock_guard lock(mutex_);
    holdCancels_ = true;
}

// Gives back every held transfer as cancelled, in the order the cancels were requested.
void FakeLibusb::ReleaseCancels()
{
    std::lock_guard lock(mutex_);
    holdCancels_ = false;
    for (libusb_transfer* transfer : heldCancels_) {
        RemoveInFlightLocked(transfer);
        GiveBackLocked(transfer, LIBUSB_TRANSFER_CANCELLED);
    }
    heldCancels_.clear();
}

// A nonzero error makes each later SubmitTransfer return it; 0 lets submits through again.
void FakeLibusb::FailSubmits(int error)
{
    std::lock_guard lock(mutex_);
    submitError_ = error;
}

size_t FakeLibusb::InFlightCount() const
{
    std::lock_guard lock(mutex_);
    return inFlight_.size();
}

int FakeLibusb::CancelRequests() const
{
    std::lock_guard lock(mutex_);
    return cancelRequests_;
}

int FakeLibusb::TransfersAllocated() const
{
    std::lock_guard lock(mutex_);
    return transfersAllocated_;
}

int FakeLibusb::LiveTransfers() const
{
    std::lock_guard lock(mutex_);
    return liveTransfers_;
}

int FakeLibusb::OpenHandles() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(handles_.size());
}

int FakeLibusb::DeviceReferences() const
{
    std::lock_guard lock(mutex_);
    return references_;
}

int FakeLibusb::ClaimedInterface(int id) const
{
    std::lock_guard lock(mutex_);
    return devices_.at(static_cast<size_t>(id))->claimed;
}

int FakeLibusb::AltSetting(int id) const
{
    std::lock_guard lock(mutex_);
    return devices_.at(static_cast<size_t>(id))->altSetting;
}

// The caller must hold mutex_. Only queuing the callback lets it call back into the fake, to free
// or resubmit, without locking the non-recursive mutex a second time.
void FakeLibusb::GiveBackLocked(libusb_transfer* transfer, libusb_transfer_status status)
{
    transfer->status = status;
    events_.push_back([transfer] { transfer->callback(transfer); });
    changed_.notify_all();
}

// With no callback registered the event is dropped, not kept for later. The callback and user data
// are copied now, so deregistering does not stop events already queued.
void FakeLibusb::QueueHotplugLocked(Device& device, libusb_hotplug_event event)
{
    if (hotplugCallback_ == nullptr)
        return;
    auto callback = hotplugCallback_;
    void* userData = hotplugUserData_;
    auto* context = reinterpret_cast<libusb_context*>(&context_);
    auto* handle = reinterpret_cast<libusb_device*>(&device);
    events_.push_back([=] { callback(context, handle, event, userData); });
    changed_.notify_all();
}

// Returns false when the transfer is not in flight; Complete and CompleteIso use this to catch a
// transfer given back twice.
bool FakeLibusb::RemoveInFlightLocked(libusb_transfer* transfer)
{
    auto it = std::find(inFlight_.begin(), inFlight_.end(), transfer);
    if (it == inFlight_.end())
        return false;
    inFlight_.erase(it);
    return true;
}

int FakeLibusb::Init(libusb_context** context)
{
    *context = reinterpret_cast<libusb_context*>(&context_);
    return 0;
}

void FakeLibusb::Exit(libusb_context*) {}

// Lists only present devices, followed by a null entry that the returned count leaves out. It
// takes no references, because references_ changes only through RefDevice and UnrefDevice.
ssize_t FakeLibusb::GetDeviceList(libusb_context*, libusb_device*** list)
{
    std::lock_guard lock(mutex_);
    std::vector<libusb_device*> present;
    for (const auto& device : devices_) {
        if (device->present)
            present.push_back(reinterpret_cast<libusb_device*>(device.get()));
    }
    *list = new libusb_device*[present.size() + 1];
    std::copy(present.begin(), present.end(), *list);
    (*list)[present.size()] = nullptr;
    return static_cast<ssize_t>(present.size());
}

void FakeLibusb::FreeDeviceList(libusb_device** list)
{
    delete[] list;
}

libusb_device* FakeLibusb::RefDevice(libusb_device* device)
{
    std::lock_guard lock(mutex_);
    ++references_;
    return device;
}

void FakeLibusb::UnrefDevice(libusb_device*)
{
    std::lock_guard lock(mutex_);
    --references_;
}

// The string indices 1, 2 and 3 match the cases GetStringDescriptor answers.
int FakeLibusb::GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    const FakeUsbDevice& spec = DeviceOf(device).spec;
    *descriptor = {};
    descriptor->bLength = 18;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->bcdUSB = spec.bcdUsb;
    descriptor->idVendor = spec.vendorId;
    descriptor->idProduct = spec.productId;
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    descriptor->iSerialNumber = 3;
    descriptor->bNumConfigurations = 1;
    return 0;
}

uint8_t FakeLibusb::GetBusNumber(libusb_device* device)
{
    return DeviceOf(device).spec.bus;
}

uint8_t FakeLibusb::GetDeviceAddress(libusb_device* device)
{
    return DeviceOf(device).address;
}

// Each device reports a one-level port path, so any length of at least 1 gets exactly one number.
int FakeLibusb::GetPortNumbers(libusb_device* device, uint8_t* numbers, int length)
{
    if (length < 1)
        return LIBUSB_ERROR_OVERFLOW;
    numbers[0] = DeviceOf(device).spec.port;
    return 1;
}

// Fails for an unplugged device, or with spec.openError when that is set. The handle record is
// owned by handles_ until Close.
int FakeLibusb::Open(libusb_device* device, libusb_device_handle** handle)
{
    std::lock_guard lock(mutex_);
    Device& fake = DeviceOf(device);
    if (!fake.present)
        return LIBUSB_ERROR_NO_DEVICE;
    if (fake.spec.openError != 0)
        return fake.spec.openError;
    handles_.push_back(std::make_unique<Handle>(Handle{&fake}));
    *handle = reinterpret_cast<libusb_device_handle*>(handles_.back().get());
    return 0;
}

// Erasing the record frees it, so the handle pointer must not be used after Close.
void FakeLibusb::Close(libusb_device_handle* handle)
{
    std::lock_guard lock(mutex_);
    std::erase_if(handles_, [&](const auto& h) { return h.get() == &HandleOf(handle); });
}

// Only configuration descriptors are served, and the descriptor index is ignored. The raw
// configuration bytes are copied, cut to the caller's length.
int FakeLibusb::GetDescriptor(libusb_device_handle* handle, uint8_t type, uint8_t, unsigned char* data, int length)
{
    const Device& device = *HandleOf(handle).device;
    if (!device.present)
        return LIBUSB_ERROR_NO_DEVICE;
    if (type != LIBUSB_DT_CONFIG)
        return LIBUSB_ERROR_PIPE;
    const int n = std::min(length, static_cast<int>(device.spec.configuration.size()));
    std::memcpy(data, device.spec.configuration.data(), static_cast<size_t>(n));
    return n;
}

// Index 0 is the language list, holding only 0x0409, US English.
int FakeLibusb::GetStringDescriptor(libusb_device_handle* handle, uint8_t index, uint16_t, unsigned char* data,
                                    int length)
{
    const Device& device = *HandleOf(handle).device;
    switch (index) {
    case 0:
        return WriteString(u"\x0409", data, length);
    case 1:
        return WriteString(device.spec.manufacturer, data, length);
    case 2:
        return WriteString(device.spec.product, data, length);
    case 3:
        return WriteString(device.spec.serialNumber, data, length);
    default:
        return LIBUSB_ERROR_PIPE;
    }
}

// spec.claimError, when set, fails every claim. ReleaseInterface sets claimed back to -1.
int FakeLibusb::ClaimInterface(libusb_device_handle* handle, int interfaceNumber)
{
    std::lock_guard lock(mutex_);
    Device& device = *HandleOf(handle).device;
    if (device.spec.claimError != 0)
        return device.spec.claimError;
    device.claimed = interfaceNumber;
    return 0;
}

int FakeLibusb::ReleaseInterface(libusb_device_handle* handle, int)
{
    std::lock_guard lock(mutex_);
    HandleOf(handle).device->claimed = -1;
    return 0;
}

int FakeLibusb::SetInterfaceAltSetting(libusb_device_handle* handle, int, int altSetting)
{
    std::lock_guard lock(mutex_);
    Device& device = *HandleOf(handle).device;
    if (!device.present)
        return LIBUSB_ERROR_NO_DEVICE;
    device.altSetting = altSetting;
    return 0;
}

// A reset only returns the alternate setting to 0.
int FakeLibusb::ResetDevice(libusb_device_handle* handle)
{
    std::lock_guard lock(mutex_);
    Device& device = *HandleOf(handle).device;
    if (!device.present)
        return LIBUSB_ERROR_NO_DEVICE;
    device.altSetting = 0;
    return 0;
}

int FakeLibusb::ClearHalt(libusb_device_handle* handle, unsigned char)
{
    std::lock_guard lock(mutex_);
    return HandleOf(handle).device->present ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

// One calloc holds the transfer with its iso descriptors right after it, zeroed.
// transfersAllocated_ only grows, while liveTransfers_ falls again in FreeTransfer, so a nonzero
// LiveTransfers at the end points to a leak.
libusb_transfer* FakeLibusb::AllocTransfer(int isoPackets)
{
    const size_t bytes = sizeof(libusb_transfer) + static_cast<size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, bytes));
    transfer->num_iso_packets = isoPackets;
    std::lock_guard lock(mutex_);
    ++transfersAllocated_;
    ++liveTransfers_;
    return transfer;
}

void FakeLibusb::FreeTransfer(libusb_transfer* transfer)
{
    std::free(transfer);
    std::lock_guard lock(mutex_);
    --liveTransfers_;
}

// A FailSubmits error wins over an unplugged device. The notify wakes WaitForInFlight.
int FakeLibusb::SubmitTransfer(libusb_transfer* transfer)
{
    std::lock_guard lock(mutex_);
    if (submitError_ != 0)
        return submitError_;
    if (!HandleOf(transfer->dev_handle).device->present)
        return LIBUSB_ERROR_NO_DEVICE;
    inFlight_.push_back(transfer);
    changed_.notify_all();
    return 0;
}

// Cancelling something not in flight, or already cancelled while cancels are held, returns
// NOT_FOUND and is not counted in cancelRequests_.
int FakeLibusb::CancelTransfer(libusb_transfer* transfer)
{
    std::lock_guard lock(mutex_);
    if (std::find(inFlight_.begin(), inFlight_.end(), transfer) == inFlight_.end() ||
        std::find(heldCancels_.begin(), heldCancels_.end(), transfer) != heldCancels_.end())
        return LIBUSB_ERROR_NOT_FOUND;
    ++cancelRequests_;
    if (holdCancels_) {
        heldCancels_.push_back(transfer);
        return 0;
    }
    RemoveInFlightLocked(transfer);
    GiveBackLocked(transfer, LIBUSB_TRANSFER_CANCELLED);
    return 0;
}

// Waits until events are queued, an interrupt arrives or the timeout ends. It then takes the whole
// queue at once and runs it outside the lock, so events queued by these callbacks run on the next
// call. The return value is 0 even on a timeout.
int FakeLibusb::HandleEventsTimeout(libusb_context*, timeval* timeout)
{
    std::deque<std::function<void()>> due;
    {
        std::unique_lock lock(mutex_);
        const auto limit = std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
        changed_.wait_for(lock, limit, [&] { return !events_.empty() || interrupted_; });
        interrupted_ = false;
        due.swap(events_);
    }
    for (auto& event : due)
        event();
    return 0;
}

// Wakes a waiting HandleEventsTimeout even when no events are queued.
void FakeLibusb::InterruptEventHandler(libusb_context*)
{
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

// There is a single callback slot, and a later registration replaces it. Filters and flags are
// ignored, so devices plugged before registration get no arrival event. The handle returned is
// always 1.
int FakeLibusb::HotplugRegisterCallback(libusb_context*, int, int, int, int, int, libusb_hotplug_callback_fn callback,
                                        void* userData, libusb_hotplug_callback_handle* handle)
{
    std::lock_guard lock(mutex_);
    hotplugCallback_ = callback;
    hotplugUserData_ = userData;
    *handle = 1;
    return 0;
}

void FakeLibusb::HotplugDeregisterCallback(libusb_context*, libusb_hotplug_callback_handle)
{
    std::lock_guard lock(mutex_);
    hotplugCallback_ = nullptr;
}

} // namespace VynTest
