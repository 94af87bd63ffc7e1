#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace CVynUSB3 {

// A wide-character string whose count includes the terminating NUL: an empty
// string has count 1; a string built from a null text has count 0 and no
// buffer. One hidden NUL always follows the counted characters, so CStr() is
// terminated even after Resize or the (n) constructor.
class String {
public:
    String();
    explicit String(size_t count);
    String(size_t count, wchar_t fill);
    // The first n characters of a buffer, followed by a NUL.
    String(const wchar_t* buffer, size_t n);
    String(const wchar_t* text);
    // One wide character for each byte, widened as unsigned; null gives count 0.
    explicit String(const char* bytes);
    String(const std::wstring& text);
    String(std::wstring_view text);
    String(const String& other);
    String(String&& other) noexcept;
    ~String() = default;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    size_t GetCount() const noexcept { return count_; }
    size_t GetLength() const noexcept { return count_ == 0 ? 0 : count_ - 1; }
    bool IsEmpty() const noexcept { return GetLength() == 0 || data_[0] == L'\0'; }
    const wchar_t* CStr() const noexcept { return data_.get(); }
    wchar_t* Data() noexcept { return data_.get(); }
    wchar_t& operator[](size_t i) { return At(i); }
    const wchar_t& operator[](size_t i) const { return const_cast<String*>(this)->At(i); }

    bool operator==(const wchar_t* text) const noexcept;
    bool operator==(const String& other) const noexcept;

    // Appends; on a string of count 0 raises "Array bound exceeded.".
    String& operator+=(const String& other);
    String operator+(const String& other) const;
    String operator+(const wchar_t* text) const;

    void Resize(size_t count);

    // Up to the first NUL.
    std::wstring ToStd() const;
    std::wstring_view View() const noexcept;
    std::string ToUtf8() const;
    static String FromUtf8(std::string_view utf8);

private:
    wchar_t& At(size_t i);
    // count characters and the hidden NUL after them.
    static std::unique_ptr<wchar_t[]> NewBuffer(size_t count);
    void Allocate(size_t count);

    size_t count_ = 0;
    std::unique_ptr<wchar_t[]> data_;
};

} // namespace CVynUSB3
