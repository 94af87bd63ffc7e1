/*
 * Converts between UTF-8 bytes and UTF-32 wide strings by hand, without the process locale.
 * DecodeOne is the one validator: Decode, IsValid and DecodeOrLatin1 all walk their input with it.
 * Encode writes byte sequences directly, and AppendAscii copies only the leading ASCII bytes
 * through WidenAscii, in chunks of 2048 characters.
 */
#include "core/Utf8.h"

#include "platform/os/MemoryLock.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CVynUSB3::Utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    // Rejects values past U+10FFFF and the surrogate range U+D800 to U+DFFF, which UTF-8 may not
    // carry.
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
    // The lead byte sets the sequence length and how many payload bits it holds. minimum is the
    // smallest value that needs this length, so overlong forms such as C0 80 for U+0000 are
    // refused.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1; value = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2; value = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3; value = lead & 0x07; minimum = 0x10000;
    } else {
        // Continuation bytes 80 to BF and leads F8 and above cannot start a sequence, so only this
        // one byte is consumed.
        ++pos;
        return false;
    }
    size_t i = pos + 1;
    for (size_t k = 0; k < extra; ++k, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // pos stops at the offending byte, not past it, so a truncated sequence gives one
            // error and the next lead byte is decoded normally.
            pos = i;
            return false;
        }
        value = (value << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    pos = i;
    // pos has already moved past the whole sequence, so an overlong or out-of-range sequence
    // counts as one error. Four bytes can carry values up to 0x1FFFFF, and IsScalar cuts that to
    // U+10FFFF.
    if (value < minimum || !IsScalar(value))
        return false;
    out = value;
    return true;
}

static_assert(sizeof(wchar_t) == 4, "wide texts hold one UTF-32 unit per character");

// Widens ASCII bytes into `out` up to the first byte >= 0x80, the first
// `stop` or n; returns how many. Sixteen bytes a step where the processor has
// SSE2 (every x86-64).
size_t WidenAscii(const char* in, size_t n, wchar_t* out, char stop) noexcept
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i stops = _mm_set1_epi8(stop);
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // The sign bits flag bytes of 0x80 and above, and the compare flags stop bytes. On any hit
        // the whole block is left to the byte loop below, which finds the exact position.
        if ((_mm_movemask_epi8(bytes) | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, stops))) != 0)
            break;
        // Each byte is zero-extended to 16 bits and then to 32 bits, giving four stores of four
        // wchar_t each.
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), _mm_unpackhi_epi16(high, zero));
    }
#endif
    for (; i < n && static_cast<unsigned char>(in[i]) < 0x80 && in[i] != stop; ++i)
        out[i] = static_cast<wchar_t>(in[i]);
    return i;
}

} // namespace

size_t AppendAscii(std::wstring& out, std::string_view bytes, char stop)
{
    // Widened through a small buffer that stays in the cache: the string is
    // written once, without first being filled with zeros.
    constexpr size_t kChunk = 2048;
    wchar_t chunk[kChunk];
    // One wide character per byte is an upper bound, because only ASCII bytes are appended.
    out.reserve(out.size() + bytes.size());
    // A large text (a calibration array's) fills fresh pages: fewer, larger
    // ones where the kernel allows.
    constexpr size_t kLargeText = size_t{1} << 20;
    if (bytes.size() >= kLargeText)
        Platform::AdviseHugePages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(wchar_t));
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = std::min(kChunk, bytes.size() - done);
        const size_t ascii = WidenAscii(bytes.data() + done, n, chunk, stop);
        out.append(chunk, ascii);
        done += ascii;
        // A short chunk means a non-ASCII or stop byte was reached. For 5000 ASCII bytes, the
        // chunks are 2048, 2048 and 904.
        if (ascii < n)
            break;
    }
    return done;
}

std::string Encode(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Going through uint32_t first turns a negative wchar_t into a large value, which IsScalar
        // rejects.
        auto c = static_cast<char32_t>(static_cast<uint32_t>(wc));
        if (!IsScalar(c))
            c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // For U+00E9, 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29, which gives the bytes C3 A9.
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
    // Each byte becomes the code point of the same value, so 0xE9 becomes U+00E9. An empty input
    // counts as valid and takes the Decode branch.
    for (char b : bytes)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    return out;
}

} // namespace CVynUSB3::Utf8
