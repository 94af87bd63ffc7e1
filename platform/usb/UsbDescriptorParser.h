#pragma once

#include "platform/usb/UsbTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

// What a device's raw descriptor bytes say, read the way the host controller
// reads them. Backends that obtain the bytes from the operating system share
// this parser, so the arithmetic lives in one place.
namespace UsbDescriptors {

// The first interface of a configuration: the one the layer drives.
struct InterfaceLayout {
    uint8_t interfaceNumber = 0;
    std::vector<UsbAltSetting> altSettings; // in descriptor order
};

// Bytes per service interval of an endpoint. `maxPacketField` is the
// endpoint descriptor's wMaxPacketSize; a SuperSpeed endpoint also has its
// companion's bMaxBurst and bmAttributes. High-speed periodic endpoints
// carry their extra transactions in bits 12..11 of the field; SuperSpeed
// periodic ones multiply by the burst, isochronous ones also by Mult.
uint32_t BytesPerInterval(uint8_t endpointAttributes, uint16_t maxPacketField);
uint32_t BytesPerInterval(uint8_t endpointAttributes, uint16_t maxPacketField, uint8_t maxBurst,
                          uint8_t companionAttributes);

// The alternate settings of the configuration's first interface with their
// endpoints. Nothing when the bytes are not a configuration descriptor, are
// cut short, or hold no interface.
std::optional<InterfaceLayout> ParseConfiguration(std::span<const uint8_t> bytes);

// The text of a string descriptor (UTF-16LE); empty when it is not one.
std::wstring DecodeString(std::span<const uint8_t> bytes);

// The first language ID of string descriptor 0, or 0 when there is none.
uint16_t FirstLanguage(std::span<const uint8_t> bytes);

} // namespace UsbDescriptors

} // namespace CVynUSB3::Platform
