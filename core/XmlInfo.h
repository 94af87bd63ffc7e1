#pragma once

#include "core/String.h"
#include "core/XmlNode.h"

#include <string>
#include <string_view>

namespace CVynUSB3::Xml {

// Appends the "Info" element that heads a settings file: "Name", "Firmware",
// "LibVersion" (this library's version) and "SerialNumber", in this order.
XmlNode& WriteInfoElement(std::wstring_view name, std::wstring_view firmware, std::wstring_view serialNumber,
                          List<XmlNode>& children);

namespace Detail {
inline std::wstring InfoText(const String& text) { return text.ToStd(); }
inline std::wstring InfoText(std::wstring text) { return text; }
inline std::wstring InfoText(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }
} // namespace Detail

// The same for a device: its name, its firmware version text and its serial
// number, asked in this order.
template <class Device>
XmlNode& WriteInfoElement(Device& device, List<XmlNode>& children)
{
    const std::wstring name = Detail::InfoText(device.GetName());
    const std::wstring firmware = Detail::InfoText(device.GetVersion());
    const std::wstring serialNumber = Detail::InfoText(device.GetSerialNumber());
    return WriteInfoElement(name, firmware, serialNumber, children);
}

} // namespace CVynUSB3::Xml
