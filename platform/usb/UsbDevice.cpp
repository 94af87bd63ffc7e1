/*
 * Keeps the state of one opened device. Open asks the backend for a connection, wraps it in a
 * single UsbPortLink shared by every endpoint object, and builds one endpoint table per alternate
 * setting. Later calls fetch the link under the mutex, call it without the lock, then record the
 * outcome; Fail stores the error of each failing call. Close only marks the object closed and
 * closes the link, so the description and endpoint objects remain until the next successful Open
 * replaces them.
 */
#include "platform/usb/UsbDevice.h"

#include "platform/usb/UsbPortLink.h"

#include <algorithm>
#include <utility>

namespace CVynUSB3::Platform {

UsbDevice::UsbDevice(std::shared_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

UsbDevice::~UsbDevice()
{
    Close();
}

uint32_t UsbDevice::DeviceCount() const
{
    return static_cast<uint32_t>(backend_->ListDevices().size());
}

bool UsbDevice::Open(uint32_t number)
{
    // Any earlier connection is closed first, so a failed Open leaves the object closed.
    Close();
    uint32_t error = UsbError::Success;
    std::unique_ptr<UsbPortConnection> connection = backend_->Open(number, error);
    if (connection == nullptr)
        return Fail(error == UsbError::Success ? UsbError::DeviceNotConnected : error);

    UsbDeviceDescription description = connection->Describe();
    auto link = std::make_shared<UsbPortLink>(std::move(connection));
    std::vector<AltEndpoints> endpoints;
    for (UsbAltSetting& alt : description.altSettings) {
        // Endpoints beyond UsbMaxEndpointsPerAltSetting are dropped from the stored description
        // too, so GetAltSettings and the endpoint tables agree.
        if (alt.endpoints.size() > UsbMaxEndpointsPerAltSetting)
            alt.endpoints.resize(UsbMaxEndpointsPerAltSetting);
        AltEndpoints table{alt.number, {}};
        for (const UsbEndpointDescriptor& endpoint : alt.endpoints)
            table.endpoints.push_back(std::make_unique<UsbEndpoint>(endpoint, alt.number, link));
        endpoints.push_back(std::move(table));
    }
    // Queried before the lock is taken; 0 is passed as the last known setting at open, as
    // lastAltSetting_ is passed later.
    const uint8_t altSetting = link->GetAltSetting(0);

    // All fields change together under one lock, so readers never see a half-opened device.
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

void UsbDevice::Close()
{
    std::shared_ptr<UsbPortLink> link;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        link = link_; // the endpoints keep their link, which answers "not connected" once closed
    }
    if (link != nullptr)
        link->Close();
}

bool UsbDevice::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

uint32_t UsbDevice::GetNumber() const
{
    std::lock_guard lock(mutex_);
    return number_;
}

uint32_t UsbDevice::GetLastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool UsbDevice::Fail(uint32_t error) const
{
    std::lock_guard lock(mutex_);
    lastError_ = error;
    return false;
}

std::shared_ptr<UsbPortLink> UsbDevice::GetLink() const
{
    std::lock_guard lock(mutex_);
    // Null when closed, so every operation below then fails with UsbError::DeviceNotConnected.
    return open_ ? link_ : nullptr;
}

bool UsbDevice::Reset()
{
    std::shared_ptr<UsbPortLink> link = GetLink();
    if (link == nullptr)
        return Fail(UsbError::DeviceNotConnected);
    const uint32_t error = link->ResetPort();
    if (error != UsbError::Success)
        return Fail(error);
    std::lock_guard lock(mutex_);
    // The reset is recorded as leaving the device in alternate setting 0.
    lastAltSetting_ = 0;
    lastError_ = UsbError::Success;
    return true;
}

UsbDeviceIdentity UsbDevice::GetIdentity() const
{
    std::lock_guard lock(mutex_);
    return description_.identity;
}

uint16_t UsbDevice::GetVendorId() const
{
    return GetIdentity().vendorId;
}

uint16_t UsbDevice::GetProductId() const
{
    return GetIdentity().productId;
}

uint16_t UsbDevice::GetBcdUsb() const
{
    return GetIdentity().bcdUsb;
}

bool UsbDevice::IsSuperSpeed() const
{
    return GetIdentity().IsSuperSpeed();
}

std::wstring UsbDevice::GetManufacturer() const
{
    return GetIdentity().manufacturer;
}

std::wstring UsbDevice::GetProduct() const
{
    return GetIdentity().product;
}

std::wstring UsbDevice::GetSerialNumber() const
{
    return GetIdentity().serialNumber;
}

std::wstring UsbDevice::GetDescription() const
{
    return GetIdentity().description;
}

std::vector<UsbAltSetting> UsbDevice::GetAltSettings() const
{
    std::lock_guard lock(mutex_);
    return description_.altSettings;
}

uint8_t UsbDevice::GetAltSetting() const
{
    std::shared_ptr<UsbPortLink> link = GetLink();
    std::lock_guard lock(mutex_);
    if (link != nullptr)
        lastAltSetting_ = link->GetAltSetting(lastAltSetting_);
    return lastAltSetting_;
}

bool UsbDevice::SetAltSetting(uint8_t altSetting)
{
    std::shared_ptr<UsbPortLink> link = GetLink();
    if (link == nullptr)
        return Fail(UsbError::DeviceNotConnected);
    const uint32_t error = link->SetAltSetting(altSetting);
    if (error != UsbError::Success)
        return Fail(error);
    std::lock_guard lock(mutex_);
    lastAltSetting_ = altSetting;
    lastError_ = UsbError::Success;
    return true;
}

const UsbDevice::AltEndpoints* UsbDevice::CurrentEndpoints() const
{
    // Picks the table whose number matches the current alternate setting. It returns null when
    // none matches, so the count below is then 0 and the lookups return null.
    const uint8_t current = GetAltSetting();
    std::lock_guard lock(mutex_);
    auto found = std::find_if(endpoints_.begin(), endpoints_.end(),
                              [&](const AltEndpoints& table) { return table.number == current; });
    return found == endpoints_.end() ? nullptr : &*found;
}

size_t UsbDevice::GetEndpointCount() const
{
    const AltEndpoints* table = CurrentEndpoints();
    return table == nullptr ? 0 : table->endpoints.size();
}

UsbEndpoint* UsbDevice::GetEndpoint(size_t index) const
{
    const AltEndpoints* table = CurrentEndpoints();
    if (table == nullptr || index >= table->endpoints.size())
        return nullptr;
    // The device object owns the endpoint; the pointer stays valid until a later Open replaces the
    // tables or the object is destroyed.
    return table->endpoints[index].get();
}

UsbEndpoint* UsbDevice::FindEndpoint(uint8_t address) const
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
