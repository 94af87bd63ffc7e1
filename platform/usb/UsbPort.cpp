/*
 * Implements the port object on top of a backend: Open asks the backend for a connection, wraps it
 * in a shared UsbPortLink and builds one endpoint table per alternate setting, each endpoint
 * holding that link. State read by other threads (link, open flag, number, description, tables,
 * last error and last known alternate setting) sits under mutex_. Link calls that may block or
 * wait for transfers run on a copy of the link taken under the lock, not under it. Failures go
 * through Fail, which records the error and returns false; successes set the last error back to
 * UsbError::Success.
 */
#include "platform/usb/UsbPort.h"

#include "platform/usb/UsbPortLink.h"

#include <algorithm>
#include <utility>

namespace CVynUSB3::Platform {

UsbPort::UsbPort(std::shared_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

UsbPort::~UsbPort()
{
    Close();
}

uint32_t UsbPort::DeviceCount() const
{
    return static_cast<uint32_t>(backend_->ListDevices().size());
}

bool UsbPort::Open(uint32_t number)
{
    // Closing first makes the old link cancel and wait for its transfers before the tables holding
    // the old endpoints are replaced below.
    Close();
    uint32_t error = UsbError::Success;
    std::unique_ptr<UsbPortConnection> connection = backend_->Open(number, error);
    // A null connection with no error set is reported as DeviceNotConnected, so a failed open
    // never leaves the last error at Success.
    if (connection == nullptr)
        return Fail(error == UsbError::Success ? UsbError::DeviceNotConnected : error);

    UsbDeviceDescription description = connection->Describe();
    auto link = std::make_shared<UsbPortLink>(std::move(connection));
    std::vector<AltEndpoints> endpoints;
    for (UsbAltSetting& alt : description.altSettings) {
        // Because alt is a reference into the description, the cut also shortens what
        // GetAltSettings reports later, so tables and descriptors agree.
        if (alt.endpoints.size() > UsbMaxEndpointsPerAltSetting)
            alt.endpoints.resize(UsbMaxEndpointsPerAltSetting);
        AltEndpoints table{alt.number, {}};
        for (const UsbEndpointDescriptor& endpoint : alt.endpoints)
            table.endpoints.push_back(std::make_unique<UsbEndpoint>(endpoint, alt.number, link));
        endpoints.push_back(std::move(table));
    }
    // Asked before publishing; a link that is not usable answers the fallback 0.
    const uint8_t altSetting = link->GetAltSetting(0);

    // Everything is built outside the lock and published in one step, so a reader never sees a new
    // link with the old tables.
    std::lock_guard lock(mutex_);
    link_ = std::move(link);
    description_ = std::move(description);
    endpoints_ = std::move(endpoints);
    number_ = number;
    open_ = true;
    lastAltSetting_ = altSetting;
    lastError_ = UsbError::Success;
    return true;
}

void UsbPort::Close()
{
    // The link is closed outside the lock so other calls on the port are not held up while it
    // waits for pending transfers; link_ stays set for the endpoints.
    std::shared_ptr<UsbPortLink> link;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        link = link_; // the endpoints keep their link, which answers "not connected" once closed
    }
    // Null only before the first successful open; closing a link that is already closed returns
    // once that earlier close has finished.
    if (link != nullptr)
        link->Close();
}

bool UsbPort::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool UsbPort::IsGone() const
{
    // A closed port reports not gone, since GetLink gives null once open_ is false.
    std::shared_ptr<UsbPortLink> link = GetLink();
    return link != nullptr && link->IsGone();
}

uint32_t UsbPort::GetNumber() const
{
    std::lock_guard lock(mutex_);
    return number_;
}

uint32_t UsbPort::GetLastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::wstring UsbPort::GetLastErrorText() const
{
    return backend_->ExplainError(GetLastError());
}

// const so that const getters can record errors, which is why lastError_ is mutable.
bool UsbPort::Fail(uint32_t error) const
{
    std::lock_guard lock(mutex_);
    lastError_ = error;
    return false;
}

std::shared_ptr<UsbPortLink> UsbPort::GetLink() const
{
    std::lock_guard lock(mutex_);
    // Every operation goes through this, so after Close it sees null and fails with
    // DeviceNotConnected even though link_ is kept.
    return open_ ? link_ : nullptr;
}

bool UsbPort::Reset()
{
    std::shared_ptr<UsbPortLink> link = GetLink();
    if (link == nullptr)
        return Fail(UsbError::DeviceNotConnected);
    // The link cancels and waits for all pending transfers first; none of this runs under the
    // port's lock.
    const uint32_t error = link->ResetPort();
    if (error != UsbError::Success)
        return Fail(error);
    std::lock_guard lock(mutex_);
    // After a successful reset the setting is 0, so the cache is set without asking the device.
    lastAltSetting_ = 0;
    lastError_ = UsbError::Success;
    return true;
}

UsbDeviceIdentity UsbPort::GetIdentity() const
{
    std::lock_guard lock(mutex_);
    // Still answers after close or removal; description_ changes only on a later successful Open.
    return description_.identity;
}

uint16_t UsbPort::GetVendorId() const
{
    return GetIdentity().vendorId;
}

uint16_t UsbPort::GetProductId() const
{
    return GetIdentity().productId;
}

uint16_t UsbPort::GetBcdUsb() const
{
    return GetIdentity().bcdUsb;
}

bool UsbPort::IsSuperSpeed() const
{
    return GetIdentity().IsSuperSpeed();
}

std::wstring UsbPort::GetManufacturer() const
{
    return GetIdentity().manufacturer;
}

std::wstring UsbPort::GetProduct() const
{
    return GetIdentity().product;
}

std::wstring UsbPort::GetSerialNumber() const
{
    return GetIdentity().serialNumber;
}

std::wstring UsbPort::GetDescription() const
{
    return GetIdentity().description;
}

std::vector<UsbAltSetting> UsbPort::GetAltSettings() const
{
    std::lock_guard lock(mutex_);
    return description_.altSettings;
}

uint8_t UsbPort::GetAltSetting() const
{
    // Fetched before locking because GetLink takes mutex_ itself; the lock order is then the
    // port's mutex, then the link's inside link->GetAltSetting.
    std::shared_ptr<UsbPortLink> link = GetLink();
    std::lock_guard lock(mutex_);
    // The device's answer refreshes the cache; a closed or gone link returns the cached value, so
    // after SetAltSetting(2) and an unplug this still answers 2.
    if (link != nullptr)
        lastAltSetting_ = link->GetAltSetting(lastAltSetting_);
    return lastAltSetting_;
}

bool UsbPort::SetAltSetting(uint8_t altSetting)
{
    std::shared_ptr<UsbPortLink> link = GetLink();
    if (link == nullptr)
        return Fail(UsbError::DeviceNotConnected);
    // The link cancels and waits for the transfers of every endpoint before switching.
    const uint32_t error = link->SetAltSetting(altSetting);
    if (error != UsbError::Success)
        return Fail(error);
    std::lock_guard lock(mutex_);
    lastAltSetting_ = altSetting;
    lastError_ = UsbError::Success;
    return true;
}

const UsbPort::AltEndpoints* UsbPort::CurrentEndpoints() const
{
    // Read before locking, since GetAltSetting takes mutex_ itself.
    const uint8_t current = GetAltSetting();
    std::lock_guard lock(mutex_);
    auto found = std::find_if(endpoints_.begin(), endpoints_.end(),
                              [&](const AltEndpoints& table) { return table.number == current; });
    // The pointer is used after the lock is released; it stays valid until a later Open replaces
    // endpoints_ or the port is destroyed.
    return found == endpoints_.end() ? nullptr : &*found;
}

size_t UsbPort::GetEndpointCount() const
{
    const AltEndpoints* table = CurrentEndpoints();
    return table == nullptr ? 0 : table->endpoints.size();
}

UsbEndpoint* UsbPort::GetEndpoint(size_t index) const
{
    const AltEndpoints* table = CurrentEndpoints();
    // A setting without a table, such as one absent at open, or an index past the end gives null.
    if (table == nullptr || index >= table->endpoints.size())
        return nullptr;
    return table->endpoints[index].get();
}

// Linear search of the current setting's endpoints; with duplicate addresses the first one wins.
UsbEndpoint* UsbPort::FindEndpoint(uint8_t address) const
{
    const AltEndpoints* table = CurrentEndpoints();
    if (table == nullptr)
        return nullptr;
    for (const auto& endpoint : table->endpoints)
        if (endpoint->GetAddress() == address)
            return endpoint.get();
    return nullptr;
}

} // namespace CVynUSB3::Platform
