/*
 * Reads calibration arrays from XML elements in either of two forms and writes the binary one. The
 * Binary attribute picks the form. The binary reader sizes its buffer from the Size attribute,
 * checks it against the capacity first and fills it from hexadecimal tokens. The plain reader
 * appends decimal values one by one and checks the count before each append.
 */
#include "calibration/CalibrationXmlArray.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <locale>
#include <sstream>
#include <string>

namespace CVynUSB3::CalibrationXmlArray {

namespace {

[[noreturn]] void RefuseArrayLength(const wchar_t* argumentName, size_t capacity)
{
    throw ArgumentException(argumentName,
                            StringUtils::Format(L"Array length must be %llu.", static_cast<unsigned long long>(capacity)).CStr());
}

bool IsBinaryArray(const Xml::XmlNode& node)
{
    // Only the exact value "true" selects the binary form; any other value, or no attribute at
    // all, reads the plain text.
    const Xml::XmlAttribute* binary = Xml::XmlNode::FindAttribute(node, L"Binary");
    return binary != nullptr && binary->value == L"true";
}

// The "Size" attribute in bytes; absent or not a number: "Error parsing XML array.".
unsigned long long BinaryArraySize(const Xml::XmlNode& node)
{
    const Xml::XmlAttribute* size = Xml::XmlNode::FindAttribute(node, L"Size");
    // The sign test comes first because stream extraction of an unsigned number accepts a leading
    // minus and wraps it.
    if (size == nullptr || Xml::StartsWithSign(size->value))
        throw Xml::XmlException(L"Error parsing XML array.");
    std::wistringstream stream(size->value);
    unsigned long long bytes = 0;
    if (!(stream >> bytes))
        throw Xml::XmlException(L"Error parsing XML array.");
    return bytes;
}

template <class T>
std::vector<T> ReadBinaryArray(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName)
{
    // A Size that is not a multiple of the value size is rounded down: 7 bytes give three words,
    // and the seventh token is never read.
    const unsigned long long count = BinaryArraySize(node) / sizeof(T);
    if (count > capacity)
        RefuseArrayLength(argumentName, capacity);
    // The buffer is zero-filled, so bytes past the end of the text stay zero; tokens beyond the
    // size are ignored.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * sizeof(T), 0);
    std::wistringstream text(node.text);
    std::wstring token;
    for (size_t k = 0; k < bytes.size() && text >> token; ++k) {
        wchar_t* end = nullptr;
        const unsigned long long value = std::wcstoull(token.c_str(), &end, 16);
        // Each token must be wholly hexadecimal and at most 0xFF, so "100" throws.
        if (end == token.c_str() || *end != L'\0' || value > 0xFF || Xml::StartsWithSign(token))
            throw Xml::XmlException(L"Error parsing XML element.");
        bytes[k] = static_cast<uint8_t>(value);
    }
    std::vector<T> values(static_cast<size_t>(count));
    // A size below one value leaves both vectors without storage.
    if (!bytes.empty())
        std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

template <class T, class Read>
std::vector<T> ReadPlainArray(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName, Read read)
{
    std::wistringstream text(node.text);
    std::vector<T> values;
    std::wstring token;
    while (text >> token) {
        // The count is tested before the append, so a capacity of zero refuses even one token.
        if (values.size() == capacity)
            RefuseArrayLength(argumentName, capacity);
        values.push_back(read(token));
    }
    return values;
}

uint16_t ParsePlainWord(const std::wstring& token)
{
    wchar_t* end = nullptr;
    // errno is cleared so that an out-of-range value shows up as ERANGE; the sign test refuses
    // "-1", which wcstoull would wrap.
    errno = 0;
    const unsigned long long value = std::wcstoull(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != L'\0' || errno != 0 || value > 0xFFFF || Xml::StartsWithSign(token))
        throw Xml::XmlException(L"Error parsing XML element.");
    return static_cast<uint16_t>(value);
}

double ParsePlainDouble(const std::wstring& token)
{
    std::wistringstream one(token);
    // The classic locale fixes the decimal point as '.', and the peek test refuses trailing text
    // such as "1.5x".
    one.imbue(std::locale::classic());
    double value = 0;
    if (!(one >> value) || one.peek() != std::char_traits<wchar_t>::eof())
        throw Xml::XmlException(L"Error parsing XML element.");
    return value;
}

} // namespace

void AppendBinary(List<Xml::XmlNode>& children, std::wstring_view name, std::span<const uint8_t> bytes)
{
    Xml::XmlNode& element = Xml::XmlNode::AddChild(children, name);
    Xml::XmlNode::AddAttribute(element, L"Binary").value = L"true";
    // Size counts bytes, not values, so the readers divide it by the value size.
    Xml::XmlNode::AddAttribute(element, L"Size").value = Xml::ToText(static_cast<unsigned long long>(bytes.size()));
    element.text = Xml::ToHexText(bytes);
}

std::vector<uint16_t> ReadWords(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName)
{
    if (IsBinaryArray(node))
        return ReadBinaryArray<uint16_t>(node, capacity, argumentName);
    return ReadPlainArray<uint16_t>(node, capacity, argumentName, ParsePlainWord);
}

std::vector<double> ReadDoubles(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName)
{
    if (IsBinaryArray(node))
        return ReadBinaryArray<double>(node, capacity, argumentName);
    return ReadPlainArray<double>(node, capacity, argumentName, ParsePlainDouble);
}

} // namespace CVynUSB3::CalibrationXmlArray
