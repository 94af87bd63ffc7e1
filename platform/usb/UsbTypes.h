#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

// Error numbers of the USB layer. They keep the Windows values that callers
// compare the last error of an endpoint or device with.
namespace UsbError {
inline constexpr uint32_t Success = 0;
inline constexpr uint32_t AccessDenied = 5;
inline constexpr uint32_t NotEnoughMemory = 8;
inline constexpr uint32_t GeneralFailure = 31;
inline constexpr uint32_t InvalidParameter = 87;
inline constexpr uint32_t Timeout = 121;
inline constexpr uint32_t Busy = 170; // claimed by another program
inline constexpr uint32_t OperationAborted = 995;
inline constexpr uint32_t IoPending = 997;
inline constexpr uint32_t DeviceNotConnected = 1167;
} // namespace UsbError

// A time-out value that means "no limit".
inline constexpr uint32_t UsbNoTimeLimit = 0xFFFFFFFFu;

// The values of the transfer-type bits of an endpoint's attributes.
enum class UsbEndpointType : uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct UsbEndpointDescriptor {
    uint8_t address = 0; // bit 7 set: IN (device to host)
    UsbEndpointType type = UsbEndpointType::Bulk;
    // Bytes per service interval. For a SuperSpeed isochronous endpoint this
    // is the packet size times burst times multiplier.
    uint32_t maxPacketSize = 0;

    bool IsIn() const noexcept { return (address & 0x80) != 0; }
    bool operator==(const UsbEndpointDescriptor&) const = default;
};

// Endpoints beyond this count in one alternate setting are not offered.
inline constexpr size_t UsbMaxEndpointsPerAltSetting = 32;

struct UsbAltSetting {
    uint8_t number = 0;
    std::vector<UsbEndpointDescriptor> endpoints;

    bool operator==(const UsbAltSetting&) const = default;
};

// What identifies a device and what its descriptors say about it.
struct UsbDeviceIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcdUsb = 0; // USB version, 0x0300 and above: SuperSpeed
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serialNumber;
    std::wstring description; // the device description the system shows

    bool IsSuperSpeed() const noexcept { return bcdUsb >= 0x0300; }
    bool operator==(const UsbDeviceIdentity&) const = default;
};

// The interface that the layer drives: its identity and every alternate
// setting with its endpoint table.
struct UsbDeviceDescription {
    UsbDeviceIdentity identity;
    std::vector<UsbAltSetting> altSettings;
};

// One present device in a backend's list.
struct UsbDeviceEntry {
    uint32_t number = 0;     // position in the list: 0 .. count - 1
    uint64_t instanceId = 0; // unique for one presence of a device; a port reset keeps it
    UsbDeviceIdentity identity;
};

} // namespace CVynUSB3::Platform
