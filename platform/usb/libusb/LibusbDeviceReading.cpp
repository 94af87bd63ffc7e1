/*
 * Reads what the roster and connections need from a device through LibusbCalls. It builds a device
 * node path for messages, the identity with its strings in the device's first listed language, and
 * the first interface layout of configuration index 0. Raw descriptor bytes go to UsbDescriptors
 * for decoding and parsing.
 */
#include "platform/usb/libusb/LibusbDeviceReading.h"

#include <array>
#include <cstdio>
#include <vector>

namespace CVynUSB3::Platform::LibusbReading {
namespace {

std::wstring ReadString(LibusbCalls& calls, libusb_device_handle* handle, uint8_t index, uint16_t language)
{
    // Index 0 means the device has no such string, and language 0 means no language list was read;
    // either gives an empty string without asking the device.
    if (index == 0 || language == 0)
        return {};
    std::array<unsigned char, 255> bytes{};
    const int length = calls.GetStringDescriptor(handle, index, language, bytes.data(), static_cast<int>(bytes.size()));
    // A string descriptor begins with a two-byte header, so shorter results carry no text;
    // negative results are libusb errors.
    if (length < 2)
        return {};
    return UsbDescriptors::DecodeString(std::span<const uint8_t>(bytes.data(), static_cast<size_t>(length)));
}

std::wstring HexWord(uint16_t value)
{
    wchar_t text[8];
    // Four zero-padded upper-case hex digits, e.g. 0x00A5 gives "00A5"; eight wide characters hold
    // them and the terminator.
    std::swprintf(text, 8, L"%04X", value);
    return text;
}

} // namespace

std::string DeviceNode(LibusbCalls& calls, libusb_device* device)
{
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", calls.GetBusNumber(device),
                  calls.GetDeviceAddress(device));
    return node;
}

UsbDeviceIdentity ReadIdentity(LibusbCalls& calls, libusb_device_handle* handle,
                               const libusb_device_descriptor& descriptor)
{
    UsbDeviceIdentity identity;
    identity.vendorId = descriptor.idVendor;
    identity.productId = descriptor.idProduct;
    identity.bcdUsb = descriptor.bcdUSB;
    if (handle != nullptr) {
        std::array<unsigned char, 255> languages{};
        // String index 0 asks for the language list; at least 4 bytes are needed for its header
        // and one language code.
        const int length = calls.GetStringDescriptor(handle, 0, 0, languages.data(), static_cast<int>(languages.size()));
        const uint16_t language =
            length >= 4 ? UsbDescriptors::FirstLanguage(std::span<const uint8_t>(languages.data(), static_cast<size_t>(length)))
                        : 0;
        identity.manufacturer = ReadString(calls, handle, descriptor.iManufacturer, language);
        identity.product = ReadString(calls, handle, descriptor.iProduct, language);
        identity.serialNumber = ReadString(calls, handle, descriptor.iSerialNumber, language);
    }
    // The name the system shows: the product string, else the IDs.
    identity.description = !identity.product.empty()
                               ? identity.product
                               : L"USB device " + HexWord(identity.vendorId) + L":" + HexWord(identity.productId);
    return identity;
}

std::optional<UsbDescriptors::InterfaceLayout> ReadLayout(LibusbCalls& calls, libusb_device_handle* handle)
{
    std::array<unsigned char, 9> head{};
    // The 9-byte configuration header holds, in bytes 2 and 3, the little-endian total length of
    // the configuration with all its interfaces and endpoints.
    if (calls.GetDescriptor(handle, LIBUSB_DT_CONFIG, 0, head.data(), static_cast<int>(head.size())) < 9)
        return std::nullopt;
    const size_t total = static_cast<size_t>(head[2] | (head[3] << 8));
    // Bytes 23 01 give a total of 291. A total below 9 still gets a 9-byte buffer.
    std::vector<unsigned char> bytes(total < 9 ? 9 : total);
    const int length = calls.GetDescriptor(handle, LIBUSB_DT_CONFIG, 0, bytes.data(), static_cast<int>(bytes.size()));
    // The second read may return fewer bytes than asked; only the bytes read are parsed.
    if (length < 9)
        return std::nullopt;
    return UsbDescriptors::ParseConfiguration(std::span<const uint8_t>(bytes.data(), static_cast<size_t>(length)));
}

} // namespace CVynUSB3::Platform::LibusbReading
