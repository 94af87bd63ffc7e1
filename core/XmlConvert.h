#pragma once

#include "core/XmlNode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace CVynUSB3::Xml {

// Element texts of values, always in the classic locale.
std::wstring ToText(int value);
std::wstring ToText(unsigned int value);
std::wstring ToText(unsigned short value);
std::wstring ToText(long long value);
std::wstring ToText(unsigned long long value);
std::wstring ToText(long value);
std::wstring ToText(unsigned long value);
// The standard stream form: 6 significant digits.
std::wstring ToText(float value);
std::wstring ToText(bool value);
// Two lower-case hexadecimal digits per byte, bytes separated by one space.
std::wstring ToHexText(std::span<const uint8_t> bytes);

// Whether `text`, after its leading white space, begins with a sign: an
// unsigned field takes none, where a stream or strtoul would read "-1" as the
// largest number.
bool StartsWithSign(std::wstring_view text) noexcept;

// The node's text read as a T as a stream reads it: leading white space
// skipped, characters after the number ignored; an unsigned T takes no sign,
// and unsigned char is read as a number of 0 to 255.
// When no number (in range) can be read: XmlException "Error parsing XML
// element.".
// Parse<bool> is true when the text, lower-cased, is "true", and never fails.
template <class T>
T Parse(const XmlNode& node);

template <> int Parse<int>(const XmlNode& node);
template <> unsigned int Parse<unsigned int>(const XmlNode& node);
template <> unsigned long Parse<unsigned long>(const XmlNode& node);
template <> unsigned long long Parse<unsigned long long>(const XmlNode& node);
template <> short Parse<short>(const XmlNode& node);
template <> unsigned short Parse<unsigned short>(const XmlNode& node);
template <> unsigned char Parse<unsigned char>(const XmlNode& node);
template <> float Parse<float>(const XmlNode& node);
template <> bool Parse<bool>(const XmlNode& node);

// The node's attribute `name` read as Parse<T> reads a text; none when the
// node has no such attribute.
template <class T>
std::optional<T> ParseAttribute(const XmlNode& node, const wchar_t* name)
{
    const XmlAttribute* attribute = XmlNode::FindAttribute(node, name);
    if (attribute == nullptr)
        return std::nullopt;
    XmlNode text;
    text.text = attribute->value;
    return Parse<T>(text);
}

} // namespace CVynUSB3::Xml
