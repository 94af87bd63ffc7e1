#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace CVynUSB3 {

namespace Detail {
template <class T, bool = std::is_enum_v<T>>
struct UnderlyingOf {
    using type = T;
};
template <class T>
struct UnderlyingOf<T, true> {
    using type = std::underlying_type_t<T>;
};
} // namespace Detail

// One argument of StringUtils::Format, captured with its type so that the
// formatter can check it against the conversion that consumes it.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, WideText, NarrowText, Pointer };

    template <class T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    FormatArg(T value) noexcept
    {
        using U = typename Detail::UnderlyingOf<T>::type;
        if constexpr (std::is_same_v<U, bool>) {
            kind_ = Kind::Signed;
            signed_ = value ? 1 : 0;
        } else if constexpr (std::is_signed_v<U>) {
            kind_ = Kind::Signed;
            signed_ = static_cast<int64_t>(static_cast<U>(value));
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = static_cast<uint64_t>(static_cast<U>(value));
        }
    }
    FormatArg(double value) noexcept : kind_(Kind::Double), double_(value) {}
    FormatArg(float value) noexcept : kind_(Kind::Double), double_(value) {}
    FormatArg(const wchar_t* text) noexcept : kind_(Kind::WideText), wide_(text) {}
    FormatArg(wchar_t* text) noexcept : kind_(Kind::WideText), wide_(text) {}
    FormatArg(const String& text) noexcept : kind_(Kind::WideText), wide_(text.CStr()) {}
    FormatArg(const std::wstring& text) noexcept : kind_(Kind::WideText), wide_(text.c_str()) {}
    // UTF-8 text, for texts that come from the platform.
    FormatArg(const char* text) noexcept : kind_(Kind::NarrowText), narrow_(text) {}
    FormatArg(const std::string& text) noexcept : kind_(Kind::NarrowText), narrow_(text.c_str()) {}
    FormatArg(const void* pointer) noexcept : kind_(Kind::Pointer), pointer_(pointer) {}

    Kind GetKind() const noexcept { return kind_; }
    int64_t AsSigned() const noexcept { return kind_ == Kind::Signed ? signed_ : static_cast<int64_t>(unsigned_); }
    uint64_t AsUnsigned() const noexcept { return kind_ == Kind::Signed ? static_cast<uint64_t>(signed_) : unsigned_; }
    double AsDouble() const noexcept { return double_; }
    const wchar_t* AsWide() const noexcept { return wide_; }
    const char* AsNarrow() const noexcept { return narrow_; }
    const void* AsPointer() const noexcept { return pointer_; }

private:
    Kind kind_;
    union {
        int64_t signed_;
        uint64_t unsigned_;
        double double_;
        const wchar_t* wide_;
        const char* narrow_;
        const void* pointer_;
    };
};

namespace StringUtils {

inline constexpr const wchar_t* kFormatError = L"[StringUtils::Format Error]";

// printf-style formatting with the conventions of the camera library's
// messages: %s inserts a wide text, %d %i %u %x %X %o %c are 32-bit (also with
// the l size), ll/I64 select 64 bits, h 16 bits; %f %e %g %E %G and %p; flags
// - + space # 0, width and precision (also *). Numbers use the classic locale.
// Any mismatch or failure gives "[StringUtils::Format Error]"; never raises.
String FormatArgs(const wchar_t* format, std::span<const FormatArg> args) noexcept;

template <class... Args>
String Format(const wchar_t* format, const Args&... args) noexcept
{
    try {
        const std::array<FormatArg, sizeof...(Args)> packed{FormatArg(args)...};
        return FormatArgs(format, packed);
    } catch (...) {
        try {
            return String(kFormatError);
        } catch (...) {
            return String(static_cast<const wchar_t*>(nullptr));
        }
    }
}

String Join(const Array<String>& parts, const wchar_t* separator);
Array<String> Split(const String& text, const wchar_t* separator);

} // namespace StringUtils
} // namespace CVynUSB3
