#pragma once

#include "platform/usb/UsbPort.h"
#include "sim/SimBus.h"
#include "sim/SimUsbPort.h"

#include <memory>
#include <string>

namespace VynTest {

using namespace CVynUSB3::Platform;
using CVynUSB3::Sim::SimBus;
using CVynUSB3::Sim::SimPipe;
using CVynUSB3::Sim::SimUsbPort;

// A plain test device: alt 0 with a bulk pair 0x01/0x81 of 512 bytes, alt 1
// adding isochronous 0x83 of 1024 bytes per interval, alt 2 with bulk 0x83.
inline UsbDeviceDescription TestDescription(const std::wstring& serial = L"T0001", uint16_t productId = 0x0042,
                                            uint16_t bcdUsb = 0x0300)
{
    UsbDeviceDescription description;
    description.identity = {0xFEED, productId, bcdUsb, L"Test Maker", L"TEST-DEVICE", serial, L"TEST-DEVICE Probe"};
    const UsbEndpointDescriptor out{0x01, UsbEndpointType::Bulk, 512};
    const UsbEndpointDescriptor in{0x81, UsbEndpointType::Bulk, 512};
    description.altSettings = {
        {0, {out, in}},
        {1, {out, in, {0x83, UsbEndpointType::Isochronous, 1024}}},
        {2, {out, in, {0x83, UsbEndpointType::Bulk, 1024}}},
    };
    return description;
}

// A bus with one test device plugged in and opened as device 0.
struct SimDeviceFixture {
    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    std::shared_ptr<SimUsbPort> port = std::make_shared<SimUsbPort>(TestDescription());
    std::unique_ptr<UsbPort> device;

    SimDeviceFixture()
    {
        bus->Plug(port);
        device = std::make_unique<UsbPort>(bus);
        device->Open(0);
    }
    UsbEndpoint& Endpoint(uint8_t address) { return *device->FindEndpoint(address); }
};

} // namespace VynTest
