/*
 * Writes float arrays to XML as hexadecimal bytes and reads them back either from that form or
 * from plain decimal text, choosing by the "Binary" attribute. The writer and the binary reader
 * agree that "Size" counts bytes, not floats. They also agree that each float's bytes run from
 * least to most significant, whatever the host's byte order.
 */
#include "controls/XmlFloatArray.h"

#include "core/Exception.h"
#include "core/XmlConvert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace CVynUSB3::XmlFloatArray {

namespace {

constexpr size_t kFloatBytes = sizeof(float);

bool IsBinary(const Xml::XmlNode& node)
{
    const Xml::XmlAttribute* binary = Xml::XmlNode::FindAttribute(node, L"Binary");
    if (binary == nullptr)
        return false;
    std::wstring value = binary->value;
    // Lower-cased first, so "True" and "TRUE" also select the binary form; any other value reads
    // as decimal.
    std::transform(value.begin(), value.end(), value.begin(), [](wchar_t c) { return std::towlower(c); });
    return value == L"true";
}

size_t SizeOf(const Xml::XmlNode& node)
{
    const Xml::XmlAttribute* size = Xml::XmlNode::FindAttribute(node, L"Size");
    // A sign is refused up front because extraction into an unsigned type would accept "-1" and
    // wrap it.
    if (size == nullptr || Xml::StartsWithSign(size->value))
        throw Xml::XmlException(L"Error parsing XML array.");
    std::wistringstream stream(size->value);
    unsigned long long bytes = 0;
    if (!(stream >> bytes))
        throw Xml::XmlException(L"Error parsing XML array.");
    // Clamped so a huge Size cannot wrap where size_t is narrower than 64 bits.
    return static_cast<size_t>(std::min<unsigned long long>(bytes, SIZE_MAX));
}

Array<float> ReadBinary(const Xml::XmlNode& node, size_t capacity)
{
    // Size 10 gives 2 floats with the last 2 bytes dropped; Size 400 with capacity 8 gives 8
    // floats.
    const size_t count = std::min(SizeOf(node) / kFloatBytes, capacity);
    std::vector<uint8_t> bytes(count * kFloatBytes, 0);
    std::wistringstream text(node.text);
    std::wstring token;
    for (size_t k = 0; k < bytes.size() && text >> token; ++k) {
        wchar_t* end = nullptr;
        const unsigned long byte = std::wcstoul(token.c_str(), &end, 16);
        // wcstoul takes a leading sign and stops at the first bad digit, so both are checked here:
        // "1G" and "-1" are refused.
        if (end == token.c_str() || *end != L'\0' || byte > 0xFF || Xml::StartsWithSign(token))
            throw Xml::XmlException(L"Error parsing XML element.");
        bytes[k] = static_cast<uint8_t>(byte);
    }
    Array<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t raw = 0;
        for (size_t b = 0; b < kFloatBytes; ++b)
            raw |= static_cast<uint32_t>(bytes[i * kFloatBytes + b]) << (8 * b);
        values[i] = std::bit_cast<float>(raw);
    }
    return values;
}

Array<float> ReadDecimal(const Xml::XmlNode& node)
{
    std::wistringstream text(node.text);
    // The classic locale keeps '.' as the decimal point whatever the global locale; decimal text
    // has no capacity limit.
    text.imbue(std::locale::classic());
    std::vector<float> read;
    std::wstring token;
    while (text >> token) {
        std::wistringstream one(token);
        one.imbue(std::locale::classic());
        float value = 0;
        if (!(one >> value))
            throw Xml::XmlException(L"Error parsing XML element.");
        read.push_back(value);
    }
    Array<float> values(read.size());
    std::copy(read.begin(), read.end(), values.begin());
    return values;
}

} // namespace

void Append(Xml::XmlNode& parent, std::wstring_view name, const Array<float>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.Count() * kFloatBytes);
    for (float value : values) {
        const auto raw = std::bit_cast<uint32_t>(value);
        for (size_t b = 0; b < kFloatBytes; ++b)
            bytes.push_back(static_cast<uint8_t>(raw >> (8 * b)));
    }
    Xml::XmlNode& element = Xml::XmlNode::AddChild(parent.children, name);
    Xml::XmlNode::AddAttribute(element, L"Binary").value = L"true";
    Xml::XmlNode::AddAttribute(element, L"Size").value = Xml::ToText(static_cast<unsigned int>(bytes.size()));
    element.text = Xml::ToHexText(bytes);
}

Array<float> Read(const Xml::XmlNode& node, size_t capacity)
{
    return IsBinary(node) ? ReadBinary(node, capacity) : ReadDecimal(node);
}

} // namespace CVynUSB3::XmlFloatArray
