/*
 * Converts values to and from element texts, always in the classic locale so that the user's
 * locale never changes a file. Integers are written with to_chars; floats, and every number that
 * is parsed, go through wide streams. Each allocating step runs inside GuardAllocation. All
 * numeric Parse specialisations lead to ParseNumber; unsigned char and bool have their own
 * handling.
 */
#include "core/XmlConvert.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"

#include <charconv>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

namespace CVynUSB3::Xml {
namespace {

template <class T>
std::wstring IntegerText(T value)
{
    // 24 characters hold the longest 64-bit text, "-9223372036854775808" (20 characters), so
    // to_chars cannot run out of room and result.ptr marks the end of the digits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return GuardAllocation([&] { return std::wstring(digits, result.ptr); });
}

template <class T>
T ParseNumber(const XmlNode& node)
{
    // The sign is checked before reading, so " -5" is refused for an unsigned T instead of
    // wrapping to its largest value.
    if (std::is_unsigned_v<T> && StartsWithSign(node.text))
        throw XmlException(L"Error parsing XML element.");
    return GuardAllocation([&] {
        std::wistringstream stream(node.text);
        stream.imbue(std::locale::classic());
        T value{};
        stream >> value;
        // The fail bit is set when no digits are found or the value is out of range; trailing
        // characters are not checked, so "12abc" reads as 12.
        if (stream.fail())
            throw XmlException(L"Error parsing XML element.");
        return value;
    });
}

} // namespace

bool StartsWithSign(std::wstring_view text) noexcept
{
    // The white space a classic-locale stream skips.
    const size_t first = text.find_first_not_of(L" \t\n\v\f\r");
    // npos means the text is empty or only white space, which is not a sign; the stream then fails
    // on it.
    return first != std::wstring_view::npos && (text[first] == L'-' || text[first] == L'+');
}

std::wstring ToText(int value) { return IntegerText(value); }
std::wstring ToText(unsigned int value) { return IntegerText(value); }
std::wstring ToText(unsigned short value) { return IntegerText(value); }
std::wstring ToText(long long value) { return IntegerText(value); }
std::wstring ToText(unsigned long long value) { return IntegerText(value); }
std::wstring ToText(long value) { return IntegerText(value); }
std::wstring ToText(unsigned long value) { return IntegerText(value); }

std::wstring ToText(float value)
{
    return GuardAllocation([&] {
        std::wostringstream stream;
        stream.imbue(std::locale::classic());
        stream << value;
        return stream.str();
    });
}

std::wstring ToText(bool value)
{
    return GuardAllocation([&] { return std::wstring(value ? L"true" : L"false"); });
}

std::wstring ToHexText(std::span<const uint8_t> bytes)
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    return GuardAllocation([&] {
        // Each byte takes two digits plus a separating space, except the last one: 2 bytes give 5
        // characters, as in "0a ff". The spaces come from the fill character, so the loop writes
        // only digits. An empty span is handled first so that 0 * 3 - 1 is never computed.
        std::wstring text(bytes.empty() ? 0 : bytes.size() * 3 - 1, L' ');
        wchar_t* out = text.data();
        for (size_t i = 0; i < bytes.size(); ++i, out += 3) {
            // High nibble, then low nibble: 0xA5 gives 'a' then '5'.
            out[0] = kDigits[bytes[i] >> 4];
            out[1] = kDigits[bytes[i] & 0xF];
        }
        return text;
    });
}

template <> int Parse<int>(const XmlNode& node) { return ParseNumber<int>(node); }
template <> unsigned int Parse<unsigned int>(const XmlNode& node) { return ParseNumber<unsigned int>(node); }
template <> unsigned long Parse<unsigned long>(const XmlNode& node) { return ParseNumber<unsigned long>(node); }
template <> unsigned long long Parse<unsigned long long>(const XmlNode& node)
{
    return ParseNumber<unsigned long long>(node);
}
template <> short Parse<short>(const XmlNode& node) { return ParseNumber<short>(node); }
template <> unsigned short Parse<unsigned short>(const XmlNode& node) { return ParseNumber<unsigned short>(node); }
template <> unsigned char Parse<unsigned char>(const XmlNode& node)
{
    // A stream reads a character into an unsigned char: read as a number.
    const unsigned int value = ParseNumber<unsigned int>(node);
    if (value > std::numeric_limits<unsigned char>::max())
        throw XmlException(L"Error parsing XML element.");
    return static_cast<unsigned char>(value);
}
template <> float Parse<float>(const XmlNode& node) { return ParseNumber<float>(node); }

template <> bool Parse<bool>(const XmlNode& node)
{
    static constexpr std::wstring_view kTrue = L"true";
    // The length must match exactly and there is no trimming, unlike numbers, so " true" is false.
    // Only ASCII capitals are lowered, so "TRUE" and "True" are both true.
    if (node.text.size() != kTrue.size())
        return false;
    for (size_t i = 0; i < kTrue.size(); ++i) {
        const wchar_t c = node.text[i];
        const wchar_t lower = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        if (lower != kTrue[i])
            return false;
    }
    return true;
}

} // namespace CVynUSB3::Xml
