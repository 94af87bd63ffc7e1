#include "core/Utf8.h"

#include <cstdint>

namespace CVynUSB3::Utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one character at pos; returns false on an invalid sequence and
// advances pos past what was consumed (at least one byte).
bool DecodeOne(std::string_view s, size_t& pos, char32_t& out)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    size_t extra;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1; value = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2; value = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3; value = lead & 0x07; minimum = 0x10000;
    } else {
        ++pos;
        return false;
    }
    size_t i = pos + 1;
    for (size_t k = 0; k < extra; ++k, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            pos = i;
            return false;
        }
        value = (value << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    pos = i;
    if (value < minimum || !IsScalar(value))
        return false;
    out = value;
    return true;
}

} // namespace

std::string Encode(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(static_cast<uint32_t>(wc));
        if (!IsScalar(c))
            c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring Decode(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c;
        if (!DecodeOne(utf8, pos, c))
            c = kReplacement;
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

bool IsValid(std::string_view bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t c;
        if (!DecodeOne(bytes, pos, c))
            return false;
    }
    return true;
}

std::wstring DecodeOrLatin1(std::string_view bytes)
{
    if (IsValid(bytes))
        return Decode(bytes);
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    return out;
}

} // namespace CVynUSB3::Utf8
