/*
 * Turns raw USB descriptor bytes into the layer's types. ParseConfiguration walks a configuration
 * descriptor and, for the first interface only, collects each alternate setting with its
 * endpoints, sizing every endpoint through BytesPerInterval and refining that size when a
 * SuperSpeed companion follows it. DecodeString and FirstLanguage read string descriptors. Every
 * multi-byte field is a little-endian word read by Word, and nothing keeps state between calls.
 */
#include "platform/usb/UsbDescriptorParser.h"

#include <algorithm>

namespace CVynUSB3::Platform::UsbDescriptors {
namespace {

constexpr uint8_t kConfigurationType = 0x02;
constexpr uint8_t kStringType = 0x03;
constexpr uint8_t kInterfaceType = 0x04;
constexpr uint8_t kEndpointType = 0x05;
constexpr uint8_t kSuperSpeedCompanionType = 0x30;

// Reads a little-endian 16-bit field; the caller has already checked that offset + 1 is in range.
uint16_t Word(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

UsbEndpointType TypeOf(uint8_t attributes)
{
    return static_cast<UsbEndpointType>(attributes & 0x03);
}

} // namespace

uint32_t BytesPerInterval(uint8_t endpointAttributes, uint16_t maxPacketField)
{
    // Bits 10..0 are the packet size, and for periodic endpoints bits 12..11 add 0 to 2
    // transactions. Example: 0x1400 on an isochronous endpoint gives 1024 × (1 + 2) = 3072 bytes.
    const uint32_t packet = maxPacketField & 0x07FFu;
    const UsbEndpointType type = TypeOf(endpointAttributes);
    if (type == UsbEndpointType::Isochronous || type == UsbEndpointType::Interrupt)
        return packet * (1u + ((maxPacketField >> 11) & 0x03u));
    return packet;
}

uint32_t BytesPerInterval(uint8_t endpointAttributes, uint16_t maxPacketField, uint8_t maxBurst,
                          uint8_t companionAttributes)
{
    const uint32_t packet = maxPacketField & 0x07FFu;
    // bMaxBurst counts extra packets, so a field of 15 means 16, and Mult in the companion's low
    // bits adds up to 2 more bursts. Example: 1024-byte packets, burst field 15, Mult 2 give 1024
    // × 16 × 3 = 49152.
    const uint32_t burst = 1u + (maxBurst & 0x0Fu);
    switch (TypeOf(endpointAttributes)) {
    case UsbEndpointType::Isochronous:
        return packet * burst * (1u + (companionAttributes & 0x03u));
    case UsbEndpointType::Interrupt:
        return packet * burst;
    default:
        return packet; // a bulk burst is a flow-control matter, not a larger packet
    }
}

std::optional<InterfaceLayout> ParseConfiguration(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 9 || bytes[0] < 9 || bytes[1] != kConfigurationType)
        return std::nullopt;
    // This is wTotalLength. Only the bytes it covers are walked, and it must hold at least the
    // configuration descriptor itself.
    const size_t total = Word(bytes, 2);
    if (total > bytes.size() || total < bytes[0])
        return std::nullopt;

    InterfaceLayout layout;
    bool found = false;
    bool inFirstInterface = false;
    // The endpoint a companion descriptor refines: its descriptor fields.
    UsbEndpointDescriptor* lastEndpoint = nullptr;
    uint8_t lastAttributes = 0;
    uint16_t lastMaxPacketField = 0;

    size_t offset = bytes[0];
    while (offset + 2 <= total) {
        const uint8_t length = bytes[offset];
        const uint8_t type = bytes[offset + 1];
        if (length < 2 || offset + length > total)
            return std::nullopt; // a descriptor that runs past the end: the bytes are damaged
        const std::span<const uint8_t> descriptor = bytes.subspan(offset, length);
        offset += length;

        // Each interface descriptor ends the scope of a pending companion. One with the first
        // interface's number opens a new alternate setting; one with any other number stops
        // endpoints from being collected until the first interface appears again.
        if (type == kInterfaceType && length >= 9) {
            lastEndpoint = nullptr;
            if (!found) {
                found = true;
                layout.interfaceNumber = descriptor[2];
            }
            inFirstInterface = descriptor[2] == layout.interfaceNumber;
            if (inFirstInterface)
                layout.altSettings.push_back({descriptor[3], {}});
        } else if (type == kEndpointType && length >= 7 && inFirstInterface) {
            lastAttributes = descriptor[3];
            lastMaxPacketField = Word(descriptor, 4);
            // inFirstInterface only becomes true after an alternate setting was pushed, so back()
            // exists here.
            UsbAltSetting& alt = layout.altSettings.back();
            alt.endpoints.push_back(
                {descriptor[2], TypeOf(lastAttributes), BytesPerInterval(lastAttributes, lastMaxPacketField)});
            lastEndpoint = &alt.endpoints.back();
        } else if (type == kSuperSpeedCompanionType && length >= 6 && lastEndpoint != nullptr) {
            // The companion replaces the high-speed sizing. Only the endpoint directly before it
            // is refined, and only once.
            lastEndpoint->maxPacketSize =
                BytesPerInterval(lastAttributes, lastMaxPacketField, descriptor[2], descriptor[3]);
            lastEndpoint = nullptr;
        } else if (type == kEndpointType) {
            lastEndpoint = nullptr; // an endpoint of another interface
        }
    }
    if (!found)
        return std::nullopt;
    return layout;
}

std::wstring DecodeString(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 2 || bytes[1] != kStringType)
        return {};
    // bLength bounds the text, cut down to the bytes actually given; a trailing odd byte is
    // dropped.
    const size_t length = std::min<size_t>(bytes[0], bytes.size());
    std::wstring text;
    for (size_t i = 2; i + 1 < length; i += 2) {
        const uint32_t unit = Word(bytes, i);
        // A high surrogate followed by a low one forms a single code point: 0xD83D then 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
            const uint32_t low = Word(bytes, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            text.push_back(L'\uFFFD'); // an unpaired surrogate
        else
            text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

uint16_t FirstLanguage(std::span<const uint8_t> bytes)
{
    // Descriptor 0 lists language IDs after its two header bytes, and only the first is taken.
    if (bytes.size() < 4 || bytes[0] < 4 || bytes[1] != kStringType)
        return 0;
    return Word(bytes, 2);
}

} // namespace CVynUSB3::Platform::UsbDescriptors
