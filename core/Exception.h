#pragma once

#include <cstdint>
#include <exception>
#include <memory>

namespace CVynUSB3 {

class String;

// Root of the library's error family. The texts are immutable and shared
// between copies, so copying an error (as the runtime does while one is in
// flight) never allocates and never throws.
class Exception : public std::exception {
public:
    explicit Exception(const wchar_t* message);
    Exception(const Exception&) noexcept = default;
    Exception& operator=(const Exception&) noexcept = default;
    ~Exception() override = default;

    const wchar_t* GetMessage() const noexcept;
    const wchar_t* GetTypeName() const noexcept;
    // The message in UTF-8, for std::exception users and logs.
    const char* what() const noexcept override;
    // Adds where the error happened to the end of the message, keeping the
    // kind and every other field, so that the caught error can be rethrown
    // with `throw;`. Without memory for the longer text the message stays.
    void AppendToMessage(const wchar_t* text) noexcept;

protected:
    // Holds no texts: the getters answer "Out of memory." (the one kind that
    // must be built without allocating).
    struct OutOfMemoryTag {};
    explicit Exception(OutOfMemoryTag) noexcept {}
    Exception(const wchar_t* message, const wchar_t* typeName);
    Exception(const String& message, const wchar_t* typeName);

private:
    struct Texts;
    std::shared_ptr<const Texts> texts_;
};

class ArgumentException : public Exception {
public:
    // "Invalid value for argument %s."
    explicit ArgumentException(const wchar_t* argumentName);
    // "Invalid value for argument %s: %s"
    ArgumentException(const wchar_t* argumentName, const wchar_t* detail);
    // A complete sentence that is the whole message; the argument name is empty.
    static ArgumentException FromSentence(const wchar_t* sentence);

    const wchar_t* GetArgumentName() const noexcept;

protected:
    struct SentenceTag {};
    ArgumentException(SentenceTag, const wchar_t* sentence);

private:
    std::shared_ptr<const String> argumentName_;
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    // "Argument %s out of range." as the detail of the base form.
    explicit ArgumentOutOfRangeException(const wchar_t* argumentName);
    // "Argument %s out of range: %s" as the detail of the base form.
    ArgumentOutOfRangeException(const wchar_t* argumentName, const wchar_t* detail);
};

class InvalidOperationException : public Exception {
public:
    explicit InvalidOperationException(const wchar_t* message);
    explicit InvalidOperationException(const String& message);
};

class OutOfMemoryException : public Exception {
public:
    // Always "Out of memory.".
    OutOfMemoryException() noexcept;
};

class AcqThreadException : public Exception {
public:
    explicit AcqThreadException(const wchar_t* message);
    explicit AcqThreadException(const String& message);
};

class VideoModeException : public Exception {
public:
    explicit VideoModeException(const wchar_t* message);
    explicit VideoModeException(const String& message);
};

class XFerException : public Exception {
public:
    XFerException(const wchar_t* message, uint32_t rcode);
    XFerException(const String& message, uint32_t rcode);
    uint32_t GetRCode() const noexcept { return rcode_; }

private:
    uint32_t rcode_;
};

// Kinds that only the public layer's error mapping knows of.
class LowSpeedException : public Exception {
public:
    explicit LowSpeedException(const wchar_t* message);
};

class TimeoutException : public Exception {
public:
    explicit TimeoutException(const wchar_t* message);
};

class NotImplementedException : public Exception {
public:
    explicit NotImplementedException(const wchar_t* message);
};

namespace Xml {
class XmlException : public Exception {
public:
    explicit XmlException(const wchar_t* message);
    explicit XmlException(const String& message);
};
} // namespace Xml

namespace WMI {
class Exception : public CVynUSB3::Exception {
public:
    explicit Exception(const wchar_t* message);
};
} // namespace WMI

// Raises OutOfMemoryException; the one place that turns allocation failures
// into the library's error.
[[noreturn]] void ThrowOutOfMemory();

// A new owned copy of a NUL-terminated wide text; null gives null.
std::unique_ptr<wchar_t[]> DuplicateWideString(const wchar_t* text);

} // namespace CVynUSB3
