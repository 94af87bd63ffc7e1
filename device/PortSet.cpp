/*
 * Keeps one camera's USB ports as shared pointers, with the master at index 0, together with what
 * was read from the master port's descriptors. Ports come from the backend through CreatePort and
 * are appended with Add. Remove and CloseAll both send the control channel back to index 0.
 * ScanDescriptors reads At(0), so it needs at least one port. Its bandwidth table and its control
 * and bulk settings are what callers choose from before handing per-port settings to
 * SelectAltInterfaces.
 */
#include "device/PortSet.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/ControlPacket.h"
#include "platform/usb/UsbPort.h"

#include <algorithm>

namespace CVynUSB3 {
namespace {

// USB endpoint addresses: bit 7 set marks IN, so 0x83 is IN endpoint 3 and 0x01 is OUT endpoint 1.
constexpr uint8_t kStreamingEndpoint = 0x83;
constexpr uint8_t kControlOutEndpoint = 0x01;

} // namespace

PortSet::PortSet(std::shared_ptr<Platform::UsbBackend> backend) : backend_(std::move(backend)) {}

PortSet::~PortSet()
{
    CloseAll();
}

std::shared_ptr<Platform::UsbPort> PortSet::CreatePort() const
{
    return GuardAllocation([&] { return std::make_shared<Platform::UsbPort>(backend_); });
}

void PortSet::Add(std::shared_ptr<Platform::UsbPort> port)
{
    GuardAllocation([&] { ports_.push_back(std::move(port)); });
}

Platform::UsbPort& PortSet::At(size_t index) const
{
    // vector::at throws std::out_of_range for an index past the end.
    return *ports_.at(index);
}

std::shared_ptr<Platform::UsbPort> PortSet::Share(size_t index) const
{
    return ports_.at(index);
}

void PortSet::Remove(size_t index)
{
    if (index < ports_.size())
        ports_.erase(ports_.begin() + static_cast<std::ptrdiff_t>(index));
    // Reset even when the index was out of range and nothing was erased.
    currentPort_ = 0;
}

void PortSet::CloseAll()
{
    // Pops from the back, so the master at index 0 is closed last; a port that is not open is only
    // dropped.
    while (!ports_.empty()) {
        if (ports_.back()->IsOpen())
            ports_.back()->Close();
        ports_.pop_back();
    }
    currentPort_ = 0;
}

void PortSet::ScanDescriptors()
{
    // At(0) throws std::out_of_range when no port has been added yet.
    const std::vector<Platform::UsbAltSetting> settings = At(0).GetAltSettings();
    Array<uint32_t> bandwidth(settings.size());
    uint8_t control = kNoAltSetting;
    uint32_t controlPacket = 0;
    for (size_t i = 0; i < settings.size(); ++i) {
        const auto& endpoints = settings[i].endpoints;
        // Endpoints past UsbMaxEndpointsPerAltSetting are ignored.
        const size_t count = std::min(endpoints.size(), Platform::UsbMaxEndpointsPerAltSetting);
        for (size_t e = 0; e < count; ++e) {
            const Platform::UsbEndpointDescriptor& endpoint = endpoints[e];
            if (endpoint.address == kStreamingEndpoint) {
                // Integer division: a maxPacketSize of 3072 gives 3, and anything under 1024 gives
                // 0.
                if (endpoint.type == Platform::UsbEndpointType::Isochronous)
                    bandwidth[i] = endpoint.maxPacketSize / 1024;
                else if (endpoint.type == Platform::UsbEndpointType::Bulk)
                    bulkAltSetting_ = static_cast<uint8_t>(i);
            } else if (endpoint.address == kControlOutEndpoint &&
                       (control == kNoAltSetting || endpoint.maxPacketSize > controlPacket)) {
                // The strict > keeps the first of equals: with packets of 64, 512 and 512 in
                // settings 1, 2 and 3, setting 2 wins.
                control = static_cast<uint8_t>(i);
                controlPacket = endpoint.maxPacketSize;
            }
        }
    }
    // Bandwidth and control are stored only after the loop ends, but bulkAltSetting_ is written
    // inside it and is never cleared.
    isoBandwidth_ = std::move(bandwidth);
    controlAltSetting_ = control;
}

void PortSet::SelectAltInterfaces(const Array<uint8_t>& settings, bool force)
{
    if (settings.Count() != ports_.size())
        throw InvalidOperationException(L"Unexpected number of USB ports.");
    for (size_t port = 0; port < ports_.size(); ++port) {
        // Without force, a port at setting 3 that is asked for 2 stays at 3.
        if (!force && ports_[port]->GetAltSetting() >= settings[port])
            continue;
        // Throws at the first refusal; ports before it keep their new setting.
        if (!ports_[port]->SetAltSetting(settings[port]))
            throw XFerException(StringUtils::Format(L"Error selecting alt interface %u on USB port %u.",
                                                    settings[port], static_cast<uint32_t>(port)),
                                ControlPacket::kTransportErrorCode);
    }
}

void PortSet::SelectAltInterface(uint8_t setting, bool force)
{
    Array<uint8_t> settings(ports_.size());
    std::fill(settings.begin(), settings.end(), setting);
    SelectAltInterfaces(settings, force);
}

void PortSet::ResetAltInterfaces()
{
    // The result of SetAltSetting is ignored, and closed ports are skipped.
    for (const auto& port : ports_)
        if (port->IsOpen())
            port->SetAltSetting(0);
}

void PortSet::ResetPorts()
{
    for (const auto& port : ports_)
        if (port->IsOpen())
            port->Reset();
}

} // namespace CVynUSB3
