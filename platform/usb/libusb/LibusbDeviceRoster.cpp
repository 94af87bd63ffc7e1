/*
 * Keeps the list of present devices that pass the filter, each with a number, an instance id and a
 * libusb reference the roster holds. Refresh compares libusb's current list with it. Departed
 * devices are marked gone in the session, unreferenced, dropped, and posted as Removed, and the
 * entries after them are renumbered. New devices are sorted by place, appended, and posted as
 * Arrived. mutex_ guards present_ in Refresh, Reference and EntriesLocked. Because numbers are
 * positions in present_, a removal shifts the numbers of the devices behind it.
 */
#include "platform/usb/libusb/LibusbDeviceRoster.h"

#include "platform/usb/libusb/LibusbDeviceReading.h"

#include <algorithm>
#include <array>

namespace CVynUSB3::Platform {
namespace {

// Where a device sits: bus, then the port numbers from the root. The places
// past the depth stay 0, which no port number is, so a hub sorts before the
// devices behind it. A fixed size keeps the comparison free of lengths.
using DevicePlace = std::array<uint8_t, 9>;

DevicePlace Place(LibusbCalls& calls, libusb_device* device)
{
    DevicePlace place{};
    place[0] = calls.GetBusNumber(device);
    // Bus 2, ports 1 then 3 gives {2, 1, 3, 0, ...}. On an error the port places are cleared, so
    // the device sorts by bus alone.
    const int depth = calls.GetPortNumbers(device, place.data() + 1, static_cast<int>(place.size() - 1));
    if (depth < 0)
        std::fill(place.begin() + 1, place.end(), uint8_t{0});
    return place;
}

} // namespace

bool LibusbDeviceFilter::Accepts(uint16_t vendor, uint16_t product) const noexcept
{
    // The vendor must match; an empty product list accepts every product of that vendor.
    if (vendor != vendorId)
        return false;
    return productIds.empty() || std::find(productIds.begin(), productIds.end(), product) != productIds.end();
}

LibusbDeviceRoster::LibusbDeviceRoster(std::shared_ptr<LibusbSession> session, LibusbDeviceFilter filter,
                                       UsbHotplugNotifier& notifier)
    : session_(std::move(session)), filter_(std::move(filter)), notifier_(notifier)
{
}

LibusbDeviceRoster::~LibusbDeviceRoster()
{
    for (const Present& present : present_)
        session_->Calls().UnrefDevice(present.device);
}

// Opens the device only to read its strings and closes it again at once.
UsbDeviceIdentity LibusbDeviceRoster::ReadIdentity(libusb_device* device, const libusb_device_descriptor& descriptor)
{
    LibusbCalls& calls = session_->Calls();
    libusb_device_handle* handle = nullptr;
    if (calls.Open(device, &handle) != 0)
        handle = nullptr; // listed without strings; opening it will say why
    UsbDeviceIdentity identity = LibusbReading::ReadIdentity(calls, handle, descriptor);
    if (handle != nullptr)
        calls.Close(handle);
    return identity;
}

std::vector<UsbDeviceEntry> LibusbDeviceRoster::Refresh()
{
    LibusbCalls& calls = session_->Calls();
    std::lock_guard lock(mutex_);
    libusb_device** list = nullptr;
    // When listing fails, the previous entries come back unchanged and no events are posted.
    const ssize_t count = calls.GetDeviceList(session_->Context(), &list);
    if (count < 0)
        return EntriesLocked();

    struct Found {
        libusb_device* device;
        libusb_device_descriptor descriptor;
        DevicePlace place;
    };
    std::vector<Found> found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is left out, and counts as removed if it was
        // present.
        if (calls.GetDeviceDescriptor(list[i], &descriptor) == 0 &&
            filter_.Accepts(descriptor.idVendor, descriptor.idProduct))
            found.push_back({list[i], descriptor, Place(calls, list[i])});
    }
    auto isFound = [&](libusb_device* device) {
        return std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.device == device; });
    };

    // i advances only past kept entries, because erase moves the next entry into place i.
    for (size_t i = 0; i < present_.size();) {
        if (isFound(present_[i].device)) {
            ++i;
            continue;
        }
        UsbHotplugEvent removal{UsbHotplugEvent::Kind::Removed, present_[i].entry};
        session_->MarkGone(present_[i].device);
        calls.UnrefDevice(present_[i].device);
        present_.erase(present_.begin() + static_cast<std::ptrdiff_t>(i));
        // Removing number 1 of three entries turns the old number 2 into number 1.
        for (size_t j = i; j < present_.size(); ++j)
            present_[j].entry.number = static_cast<uint32_t>(j);
        // The event carries the entry as it was, with its old number.
        notifier_.Post(std::move(removal));
    }

    // Sorting orders only the new arrivals among themselves: a hub before the devices behind it.
    // They are appended after the devices already present, so those keep their numbers.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.place < b.place; });
    for (const Found& f : found) {
        const bool known = std::any_of(present_.begin(), present_.end(),
                                       [&](const Present& p) { return p.device == f.device; });
        if (known)
            continue;
        // Instance ids only grow within this roster, so a device that leaves and returns gets a
        // new one.
        UsbDeviceEntry entry{static_cast<uint32_t>(present_.size()), nextInstanceId_++,
                             ReadIdentity(f.device, f.descriptor)};
        // The roster's own reference keeps the device valid after FreeDeviceList drops the list's
        // reference.
        present_.push_back({calls.RefDevice(f.device), entry});
        notifier_.Post({UsbHotplugEvent::Kind::Arrived, std::move(entry)});
    }
    calls.FreeDeviceList(list);
    return EntriesLocked();
}

libusb_device* LibusbDeviceRoster::Reference(uint32_t number)
{
    std::lock_guard lock(mutex_);
    if (number >= present_.size())
        return nullptr;
    // The caller receives its own reference and must drop it; the number is checked under the
    // lock.
    return session_->Calls().RefDevice(present_[number].device);
}

std::vector<UsbDeviceEntry> LibusbDeviceRoster::EntriesLocked() const
{
    std::vector<UsbDeviceEntry> entries;
    entries.reserve(present_.size());
    for (const Present& present : present_)
        entries.push_back(present.entry);
    return entries;
}

} // namespace CVynUSB3::Platform
