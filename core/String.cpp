/*
 * Implements String on a heap buffer of count characters plus one hidden NUL that NewBuffer
 * writes, so CStr and View stay terminated whatever the counted characters hold. A count-0 string
 * has no buffer; copies and moves keep that state, and appending to it raises. Operations that
 * replace the buffer allocate the new one first.
 */
#include "core/String.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <new>

namespace CVynUSB3 {

std::unique_ptr<wchar_t[]> String::NewBuffer(size_t count)
{
    // count + 1 must not wrap to an empty buffer, and no compiler may be left
    // to decide what an array size beyond any object's does.
    if (count >= static_cast<size_t>(PTRDIFF_MAX) / sizeof(wchar_t))
        ThrowOutOfMemory();
    return GuardAllocation([count] {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[count + 1]);
        buffer[count] = L'\0';
        return buffer;
    });
}

void String::Allocate(size_t count)
{
    data_ = NewBuffer(count);
    count_ = count;
}

String::String()
{
    // Count 1 with a NUL as its only counted character, unlike String(size_t(0)), which is the
    // count-0 string.
    Allocate(1);
    data_[0] = L'\0';
}

String::String(size_t count)
{
    if (count == 0)
        return;
    Allocate(count);
    std::wmemset(data_.get(), L'\0', count);
}

String::String(size_t count, wchar_t fill)
{
    if (count == 0)
        return;
    Allocate(count);
    std::wmemset(data_.get(), fill, count);
}

String::String(const wchar_t* buffer, size_t n)
{
    // Count n+1 holds the n characters and a counted NUL; e.g. (L"abc", 2) gives "ab" with count
    // 3.
    Allocate(n + 1);
    if (n != 0)
        std::wmemcpy(data_.get(), buffer, n);
    data_[n] = L'\0';
}

String::String(const wchar_t* text)
{
    if (text == nullptr)
        return;
    const size_t length = std::wcslen(text);
    Allocate(length + 1);
    std::wmemcpy(data_.get(), text, length + 1);
}

String::String(const char* bytes)
{
    if (bytes == nullptr)
        return;
    const size_t length = std::char_traits<char>::length(bytes);
    Allocate(length + 1);
    // i runs up to length, so the byte string's terminator is widened into the counted NUL too.
    for (size_t i = 0; i <= length; ++i)
        data_[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
}

String::String(const std::wstring& text) : String(text.data(), text.size()) {}

String::String(std::wstring_view text) : String(text.data(), text.size()) {}

String::String(const String& other)
{
    if (other.count_ == 0)
        return;
    Allocate(other.count_);
    std::wmemcpy(data_.get(), other.data_.get(), other.count_);
}

String::String(String&& other) noexcept : count_(other.count_), data_(std::move(other.data_))
{
    other.count_ = 0;
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    if (other.count_ == 0) {
        data_.reset();
        count_ = 0;
        return *this;
    }
    // Equal counts reuse the buffer. Otherwise Allocate replaces it before any copying, and if
    // that throws this string is unchanged.
    if (count_ != other.count_)
        Allocate(other.count_);
    std::wmemcpy(data_.get(), other.data_.get(), other.count_);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        data_ = std::move(other.data_);
        count_ = other.count_;
        other.count_ = 0;
    }
    return *this;
}

wchar_t& String::At(size_t i)
{
    // The bound is count_, so the counted NUL at count_ - 1 can be read and written.
    if (i >= count_)
        throw InvalidOperationException(L"Array bound exceeded.");
    return data_[i];
}

bool String::operator==(const wchar_t* text) const noexcept
{
    // The text's count includes its terminator, as count_ does: L"ab" counts 3 and equals only a
    // String of count 3, and a null text equals only a count-0 string.
    const size_t textCount = text == nullptr ? 0 : std::wcslen(text) + 1;
    if (textCount != count_)
        return false;
    return count_ == 0 || std::wmemcmp(data_.get(), text, count_) == 0;
}

bool String::operator==(const String& other) const noexcept
{
    if (count_ != other.count_)
        return false;
    return count_ == 0 || std::wmemcmp(data_.get(), other.data_.get(), count_) == 0;
}

String& String::operator+=(const String& other)
{
    if (count_ == 0)
        throw InvalidOperationException(L"Array bound exceeded.");
    // A null string adds nothing: dropping our NUL for it would leave the text unterminated.
    if (other.count_ == 0)
        return *this;
    // The new buffer first: a failed allocation leaves this string as it was.
    const size_t kept = count_ - 1;
    // kept drops this string's NUL while other's count brings its own: "ab" (3) += "c" (2) gives
    // "abc" with count 4.
    std::unique_ptr<wchar_t[]> joined = NewBuffer(kept + other.count_);
    std::wmemcpy(joined.get(), data_.get(), kept);
    std::wmemcpy(joined.get() + kept, other.data_.get(), other.count_);
    data_ = std::move(joined);
    count_ = kept + other.count_;
    return *this;
}

String String::operator+(const String& other) const
{
    String result(*this);
    result += other;
    return result;
}

String String::operator+(const wchar_t* text) const
{
    return *this + String(text);
}

void String::Resize(size_t count)
{
    // Resize(0) gives the count-0 string, which operator+= then refuses.
    if (count == 0) {
        data_.reset();
        count_ = 0;
        return;
    }
    // The new buffer first: a failed allocation leaves this string as it was.
    std::unique_ptr<wchar_t[]> resized = NewBuffer(count);
    // Growing zero-fills the new characters; shrinking may cut off the counted NUL, leaving the
    // hidden one to terminate CStr.
    const size_t keep = std::min(count_, count);
    std::wmemset(resized.get(), L'\0', count);
    if (keep != 0)
        std::wmemcpy(resized.get(), data_.get(), keep);
    data_ = std::move(resized);
    count_ = count;
}

std::wstring_view String::View() const noexcept
{
    if (count_ == 0)
        return {};
    // Stops at the first NUL, which may come before count_ - 1 characters when the buffer holds
    // embedded NULs.
    return std::wstring_view(data_.get());
}

std::wstring String::ToStd() const
{
    return std::wstring(View());
}

std::string String::ToUtf8() const
{
    return Utf8::Encode(View());
}

String String::FromUtf8(std::string_view utf8)
{
    return String(Utf8::Decode(utf8));
}

} // namespace CVynUSB3
