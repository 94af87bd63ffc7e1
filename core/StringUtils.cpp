/*
 * Implements a printf-style formatter over a typed argument list, plus joining and splitting of
 * Strings. Run copies plain text and turns "%%" into "%". For each other directive it parses
 * flags, width, precision and size into a Spec, takes the next argument and hands both to the Emit
 * function for the conversion. A bad directive, a missing argument or an argument of the wrong
 * kind makes the whole result kFormatError, and arguments left over are ignored. Widths and
 * precisions are bounded by kMaxFieldSize.
 */
#include "core/StringUtils.h"

#include "core/List.h"
#include "core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <optional>

namespace CVynUSB3::StringUtils {
namespace {

// The largest width or precision, written out or given by '*'; beyond it a
// format is refused, so no argument can make a string of gigabytes.
constexpr int64_t kMaxFieldSize = 1'000'000;

// One directive's settings: precision -1 means none was given, and bits is the size used to cut or
// sign-extend integer arguments.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    int bits = 32; // integer size: 8, 16, 32 or 64
    wchar_t conversion = 0;
};

class Formatter {
public:
    Formatter(const wchar_t* format, std::span<const FormatArg> args) : format_(format), args_(args) {}

    std::optional<std::wstring> Run()
    {
        if (format_ == nullptr)
            return std::nullopt;
        // p advances inside ParseSpec, which leaves it just past the conversion character.
        for (const wchar_t* p = format_; *p != L'\0';) {
            if (*p != L'%') {
                out_.push_back(*p++);
                continue;
            }
            ++p;
            if (*p == L'%') {
                out_.push_back(L'%');
                ++p;
                continue;
            }
            Spec spec;
            if (!ParseSpec(p, spec) || !Emit(spec))
                return std::nullopt;
        }
        return std::move(out_);
    }

private:
    const FormatArg* Next()
    {
        // Each conversion and each '*' takes the next argument in order; running out returns null,
        // which fails the directive.
        return next_ < args_.size() ? &args_[next_++] : nullptr;
    }

    // Reads a '*' argument whole (a 64-bit one is not cut to 32 bits first).
    bool ReadStar(int64_t& value)
    {
        const FormatArg* arg = Next();
        if (arg == nullptr)
            return false;
        // Only integer arguments serve. An unsigned one is clamped to kMaxFieldSize + 1, so a huge
        // value still fails the callers' range check instead of turning negative in int64_t.
        if (arg->GetKind() == FormatArg::Kind::Signed)
            value = arg->AsSigned();
        else if (arg->GetKind() == FormatArg::Kind::Unsigned)
            value = static_cast<int64_t>(std::min<uint64_t>(arg->AsUnsigned(), kMaxFieldSize + 1));
        else
            return false;
        return true;
    }

    static bool ReadNumber(const wchar_t*& p, int& value)
    {
        long long v = 0;
        // Gives up as soon as the running value passes kMaxFieldSize, so long digit runs cannot
        // overflow. For a width, leading zeros were already taken as the zero flag.
        while (*p >= L'0' && *p <= L'9') {
            v = v * 10 + (*p++ - L'0');
            if (v > kMaxFieldSize)
                return false;
        }
        value = static_cast<int>(v);
        return true;
    }

    // A width from '*': a negative one left-justifies.
    bool ReadStarWidth(Spec& spec)
    {
        int64_t width = 0;
        if (!ReadStar(width) || width < -kMaxFieldSize || width > kMaxFieldSize)
            return false;
        // E.g. "%*d" with -5 as width gives left-justified width 5, as the '-' flag would.
        if (width < 0) {
            spec.left = true;
            width = -width;
        }
        spec.width = static_cast<int>(width);
        return true;
    }

    // A precision from '*': a negative one counts as none.
    bool ReadStarPrecision(Spec& spec)
    {
        int64_t precision = 0;
        if (!ReadStar(precision) || precision > kMaxFieldSize)
            return false;
        // E.g. ".*" with -3 acts as if no precision were written, so "%.*f" prints 6 decimals.
        spec.precision = precision < 0 ? -1 : static_cast<int>(precision);
        return true;
    }

    bool ParseSpec(const wchar_t*& p, Spec& spec)
    {
        for (;; ++p) {
            if (*p == L'-') spec.left = true;
            else if (*p == L'+') spec.plus = true;
            else if (*p == L' ') spec.space = true;
            else if (*p == L'#') spec.alternate = true;
            else if (*p == L'0') spec.zero = true;
            else break;
        }
        // With no digits, ReadNumber stores 0, so no padding applies.
        if (*p == L'*') {
            ++p;
            if (!ReadStarWidth(spec))
                return false;
        } else if (!ReadNumber(p, spec.width)) {
            return false;
        }
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                ++p;
                if (!ReadStarPrecision(spec))
                    return false;
            } else if (!ReadNumber(p, spec.precision)) {
                return false;
            }
        }
        if (p[0] == L'h' && p[1] == L'h') { spec.bits = 8; p += 2; }
        else if (p[0] == L'h') { spec.bits = 16; ++p; }
        else if (p[0] == L'l' && p[1] == L'l') { spec.bits = 64; p += 2; }
        else if (p[0] == L'l') { spec.bits = 32; ++p; } // a long is 32 bits in these formats
        else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') { spec.bits = 64; p += 3; }
        else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') { spec.bits = 32; p += 3; }
        else if (p[0] == L'z' || p[0] == L'j' || p[0] == L't' || p[0] == L'I') { spec.bits = 64; ++p; }
        // A directive that ends the string, such as a trailing "%5", fails instead of reading past
        // the terminator.
        if (*p == L'\0')
            return false;
        spec.conversion = *p++;
        return true;
    }

    // The first signLength characters of body, a sign or 0x prefix, stay in front of zero fill:
    // "%+06d" of 42 gives "+00042", and "%#08x" of 255 gives "0x0000ff". Left justification wins
    // over zero fill, and callers turn zero fill off where it does not apply.
    void Pad(std::wstring_view body, const Spec& spec, size_t signLength = 0, bool zeroAllowed = true)
    {
        const size_t width = static_cast<size_t>(spec.width);
        if (body.size() >= width) {
            out_.append(body);
            return;
        }
        const size_t fill = width - body.size();
        if (spec.left) {
            out_.append(body);
            out_.append(fill, L' ');
        } else if (spec.zero && zeroAllowed) {
            out_.append(body.substr(0, signLength));
            out_.append(fill, L'0');
            out_.append(body.substr(signLength));
        } else {
            out_.append(fill, L' ');
            out_.append(body);
        }
    }

    static uint64_t Truncate(uint64_t value, int bits)
    {
        // bits is 8, 16, 32 or 64; the 64 case is kept apart because shifting a 64-bit value by 64
        // is undefined.
        return bits == 64 ? value : value & ((uint64_t{1} << bits) - 1);
    }

    static int64_t SignExtend(uint64_t value, int bits)
    {
        if (bits == 64)
            return static_cast<int64_t>(value);
        const uint64_t sign = uint64_t{1} << (bits - 1);
        value = Truncate(value, bits);
        // Flip-and-subtract sign extension: with bits 8, 0xFF becomes (0xFF ^ 0x80) - 0x80, which
        // wraps to -1, while 0x7F stays 127.
        return static_cast<int64_t>((value ^ sign) - sign);
    }

    bool EmitInteger(const Spec& spec, const FormatArg& arg)
    {
        if (arg.GetKind() != FormatArg::Kind::Signed && arg.GetKind() != FormatArg::Kind::Unsigned)
            return false;
        const uint64_t raw = arg.AsUnsigned();
        std::wstring sign;
        uint64_t magnitude;
        int base = 10;
        bool upper = false;
        switch (spec.conversion) {
        case L'd':
        case L'i': {
            const int64_t v = SignExtend(raw, spec.bits);
            // Negating in unsigned arithmetic keeps INT64_MIN exact, where negating the int64_t
            // would overflow.
            magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            if (v < 0) sign = L"-";
            else if (spec.plus) sign = L"+";
            else if (spec.space) sign = L" ";
            break;
        }
        case L'u': magnitude = Truncate(raw, spec.bits); break;
        case L'x': magnitude = Truncate(raw, spec.bits); base = 16; break;
        case L'X': magnitude = Truncate(raw, spec.bits); base = 16; upper = true; break;
        case L'o': magnitude = Truncate(raw, spec.bits); base = 8; break;
        default: return false;
        }
        char digits[72];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
        if (ec != std::errc())
            return false;
        std::wstring body;
        for (const char* c = digits; c != end; ++c)
            body.push_back(static_cast<wchar_t>(upper ? std::toupper(static_cast<unsigned char>(*c)) : *c));
        // A precision pads the digits with zeros to that many, and precision 0 prints nothing for
        // the value 0; e.g. "%.3d" of 7 gives "007".
        if (spec.precision >= 0) {
            if (spec.precision == 0 && magnitude == 0)
                body.clear();
            if (body.size() < static_cast<size_t>(spec.precision))
                body.insert(0, static_cast<size_t>(spec.precision) - body.size(), L'0');
        }
        // The 0x prefix joins sign so that Pad keeps it ahead of zero fill. Octal gets one leading
        // 0 unless the precision already supplied one. A zero value gets no prefix.
        if (spec.alternate && magnitude != 0) {
            if (base == 16) sign += upper ? L"0X" : L"0x";
            else if (base == 8 && (body.empty() || body[0] != L'0')) body.insert(0, 1, L'0');
        }
        // Zero fill is allowed only without a precision, so "%05.3d" of 7 gives "  007".
        Pad(sign + body, spec, sign.size(), spec.precision < 0);
        return true;
    }

    bool EmitFloat(const Spec& spec, const FormatArg& arg)
    {
        double v;
        if (arg.GetKind() == FormatArg::Kind::Double) v = arg.AsDouble();
        else return false;
        const wchar_t conv = spec.conversion;
        const bool upper = conv == L'E' || conv == L'G' || conv == L'F';
        std::wstring sign;
        // NaN never shows a sign, even with its sign bit set, while -0.0 prints as "-0.000000".
        if (std::signbit(v) && !std::isnan(v)) sign = L"-";
        else if (spec.plus) sign = L"+";
        else if (spec.space) sign = L" ";
        const double magnitude = std::fabs(v);
        std::string text;
        if (std::isnan(v) || std::isinf(v)) {
            text = std::isnan(v) ? "nan" : "inf";
        } else {
            const int precision = spec.precision < 0 ? 6 : spec.precision;
            std::chars_format style = std::chars_format::fixed;
            if (conv == L'e' || conv == L'E') style = std::chars_format::scientific;
            else if (conv == L'g' || conv == L'G') style = std::chars_format::general;
            char buffer[400];
            // General style with precision 0 uses 1 significant digit, as printf does for %g.
            const int effective = (style == std::chars_format::general && precision == 0) ? 1 : precision;
            // A result longer than the 400-character buffer, e.g. "%.500f" of any value, returns
            // an error code and the whole format fails.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, style, effective);
            if (ec != std::errc())
                return false;
            text.assign(buffer, end);
            // With '#' and no decimals a point is still written: "%#.0f" of 3.0 gives "3.".
            if (spec.alternate && effective == 0 && text.find('.') == std::string::npos)
                text.push_back('.');
        }
        std::wstring body;
        for (char c : text)
            body.push_back(static_cast<wchar_t>(upper ? std::toupper(static_cast<unsigned char>(c)) : c));
        const bool finite = std::isfinite(v);
        // Infinity and NaN are padded with spaces even under the 0 flag: "%05f" of infinity gives
        // "  inf".
        Pad(sign + body, spec, sign.size(), finite);
        return true;
    }

    bool EmitText(const Spec& spec, const FormatArg& arg)
    {
        std::wstring text;
        if (arg.GetKind() == FormatArg::Kind::WideText) {
            // A null text prints "(null)". Narrow text is decoded as UTF-8 before the precision
            // cuts it, so the cut counts wide characters, not bytes.
            text = arg.AsWide() == nullptr ? L"(null)" : arg.AsWide();
        } else if (arg.GetKind() == FormatArg::Kind::NarrowText) {
            text = arg.AsNarrow() == nullptr ? L"(null)" : Utf8::Decode(arg.AsNarrow());
        } else {
            return false;
        }
        if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
            text.resize(static_cast<size_t>(spec.precision));
        Pad(text, spec, 0, false);
        return true;
    }

    bool EmitChar(const Spec& spec, const FormatArg& arg)
    {
        if (arg.GetKind() != FormatArg::Kind::Signed && arg.GetKind() != FormatArg::Kind::Unsigned)
            return false;
        // Takes the argument's low 32 bits as the character; the size prefix is not applied.
        const wchar_t c = static_cast<wchar_t>(static_cast<uint32_t>(arg.AsUnsigned()));
        Pad(std::wstring_view(&c, 1), spec, 0, false);
        return true;
    }

    bool EmitPointer(const Spec& spec, const FormatArg& arg)
    {
        uint64_t value;
        // Integers are accepted too. Every value prints as exactly 16 uppercase hex digits, e.g.
        // 0x1A as "000000000000001A".
        if (arg.GetKind() == FormatArg::Kind::Pointer) value = reinterpret_cast<uintptr_t>(arg.AsPointer());
        else if (arg.GetKind() == FormatArg::Kind::Unsigned || arg.GetKind() == FormatArg::Kind::Signed) value = arg.AsUnsigned();
        else return false;
        wchar_t digits[17];
        for (int i = 15; i >= 0; --i) {
            digits[i] = L"0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        }
        Pad(std::wstring_view(digits, 16), spec, 0, false);
        return true;
    }

    bool Emit(const Spec& spec)
    {
        const FormatArg* arg = Next();
        if (arg == nullptr)
            return false;
        switch (spec.conversion) {
        case L'd': case L'i': case L'u': case L'x': case L'X': case L'o':
            return EmitInteger(spec, *arg);
        case L'f': case L'F': case L'e': case L'E': case L'g': case L'G':
            return EmitFloat(spec, *arg);
        case L's': case L'S':
            return EmitText(spec, *arg);
        case L'c': case L'C':
            return EmitChar(spec, *arg);
        case L'p':
            return EmitPointer(spec, *arg);
        default:
            return false;
        }
    }

    const wchar_t* format_;
    std::span<const FormatArg> args_;
    size_t next_ = 0;
    std::wstring out_;
};

} // namespace

String FormatArgs(const wchar_t* format, std::span<const FormatArg> args) noexcept
{
    // An exception while formatting, such as out of memory, yields kFormatError. If even building
    // that throws, the result is the count-0 string, so the function never throws.
    try {
        std::optional<std::wstring> text = Formatter(format, args).Run();
        if (text)
            return String(*text);
        return String(kFormatError);
    } catch (...) {
        try {
            return String(kFormatError);
        } catch (...) {
            return String(static_cast<const wchar_t*>(nullptr));
        }
    }
}

String Join(const Array<String>& parts, const wchar_t* separator)
{
    // No parts gives an empty string of count 1. A null separator has count 0, and appending it
    // adds nothing between parts.
    if (parts.Count() == 0)
        return String();
    String result(parts[0]);
    const String sep(separator);
    for (size_t i = 1; i < parts.Count(); ++i) {
        result += sep;
        result += parts[i];
    }
    return result;
}

Array<String> Split(const String& text, const wchar_t* separator)
{
    // View stops at the first NUL, so characters after an embedded NUL are not split.
    const std::wstring_view source = text.View();
    const std::wstring_view sep = separator == nullptr ? std::wstring_view() : std::wstring_view(separator);
    List<String> pieces;
    // An empty or null separator leaves the text whole, as one piece unless the text is empty.
    if (sep.empty()) {
        if (!source.empty())
            pieces.PushBack(String(source));
    } else {
        size_t start = 0;
        // The loop stops when start reaches the end, so a trailing separator adds no empty piece
        // while a leading one does: "a,b," splits into "a" and "b", and ",a" into "" and "a".
        while (start < source.size()) {
            const size_t found = source.find(sep, start);
            if (found == std::wstring_view::npos) {
                pieces.PushBack(String(source.substr(start)));
                break;
            }
            pieces.PushBack(String(source.substr(start, found - start)));
            start = found + sep.size();
        }
    }
    return Array<String>(pieces);
}

} // namespace CVynUSB3::StringUtils
