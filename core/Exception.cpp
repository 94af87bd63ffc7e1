/*
 * Implements the library's exception types, each of which keeps its message, its type name and a
 * UTF-8 copy for what() together in one Texts block held by texts_. Building the block goes
 * through GuardAllocation, so a failed allocation raises OutOfMemoryException in place of the
 * exception being built. Derived types only choose the message and type name handed to the base.
 */
#include "core/Exception.h"

#include "core/AllocationGuard.h"
#include "core/String.h"
#include "core/StringUtils.h"

#include <cwchar>
#include <new>
#include <string>

namespace CVynUSB3 {

struct Exception::Texts {
    String message;
    String typeName;
    std::string utf8;
};

namespace {

std::shared_ptr<const String> ShareText(const wchar_t* text)
{
    return GuardAllocation([&] { return std::make_shared<const String>(text); });
}

} // namespace

Exception::Exception(const wchar_t* message) : Exception(message, L"Exception") {}

Exception::Exception(const wchar_t* message, const wchar_t* typeName) : Exception(String(message), typeName) {}

Exception::Exception(const String& message, const wchar_t* typeName)
{
    // Built in a local and moved in last, so texts_ is set only when all three texts were made.
    GuardAllocation([&] {
        auto texts = std::make_shared<Texts>();
        texts->message = message;
        texts->typeName = String(typeName);
        texts->utf8 = message.ToUtf8();
        texts_ = std::move(texts);
    });
}

const wchar_t* Exception::GetMessage() const noexcept
{
    // texts_ is empty only for an exception built with the out-of-memory tag.
    return texts_ ? texts_->message.CStr() : L"Out of memory.";
}

const wchar_t* Exception::GetTypeName() const noexcept
{
    return texts_ ? texts_->typeName.CStr() : L"OutOfMemoryException";
}

const char* Exception::what() const noexcept
{
    // The pointer stays valid while this exception holds its block.
    return texts_ ? texts_->utf8.c_str() : "Out of memory.";
}

void Exception::AppendToMessage(const wchar_t* text) noexcept
{
    if (!texts_ || text == nullptr)
        return;
    // A fresh block replaces the old one instead of editing it, and any failure is swallowed to
    // keep this noexcept; "Bad value." with " (id 3)" becomes "Bad value. (id 3)".
    try {
        auto texts = std::make_shared<Texts>();
        texts->message = String((texts_->message.ToStd() + text).c_str());
        texts->typeName = texts_->typeName;
        texts->utf8 = texts->message.ToUtf8();
        texts_ = std::move(texts);
    } catch (...) {
        // The message as it was is still true.
    }
}

// For argument gain, the message reads "Invalid value for argument gain.".
ArgumentException::ArgumentException(const wchar_t* argumentName)
    : Exception(StringUtils::Format(L"Invalid value for argument %s.", argumentName), L"ArgumentException"),
      argumentName_(ShareText(argumentName))
{
}

ArgumentException::ArgumentException(const wchar_t* argumentName, const wchar_t* detail)
    : Exception(StringUtils::Format(L"Invalid value for argument %s: %s", argumentName, detail),
                L"ArgumentException"),
      argumentName_(ShareText(argumentName))
{
}

// Every constructor sets argumentName_, since GetArgumentName dereferences it unchecked; here the
// name is left empty and the sentence is the whole message.
ArgumentException::ArgumentException(SentenceTag, const wchar_t* sentence)
    : Exception(sentence, L"ArgumentException"), argumentName_(ShareText(L""))
{
}

// The tag keeps this apart from the name-only constructor, which takes the same const wchar_t*.
ArgumentException ArgumentException::FromSentence(const wchar_t* sentence)
{
    return ArgumentException(SentenceTag{}, sentence);
}

const wchar_t* ArgumentException::GetArgumentName() const noexcept
{
    return argumentName_->CStr();
}

// For gain, the message becomes "Invalid value for argument gain: Argument gain out of range.".
ArgumentOutOfRangeException::ArgumentOutOfRangeException(const wchar_t* argumentName)
    : ArgumentException(argumentName, StringUtils::Format(L"Argument %s out of range.", argumentName).CStr())
{
}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(const wchar_t* argumentName, const wchar_t* detail)
    : ArgumentException(argumentName,
                        StringUtils::Format(L"Argument %s out of range: %s", argumentName, detail).CStr())
{
}

InvalidOperationException::InvalidOperationException(const wchar_t* message)
    : Exception(message, L"InvalidOperationException")
{
}

InvalidOperationException::InvalidOperationException(const String& message)
    : Exception(message, L"InvalidOperationException")
{
}

// Built without allocating: the getters answer the fixed texts when no texts are held.
OutOfMemoryException::OutOfMemoryException() noexcept : Exception(OutOfMemoryTag{}) {}

AcqThreadException::AcqThreadException(const wchar_t* message) : Exception(message, L"AcqThreadException") {}
AcqThreadException::AcqThreadException(const String& message) : Exception(message, L"AcqThreadException") {}

VideoModeException::VideoModeException(const wchar_t* message) : Exception(message, L"VideoModeException") {}
VideoModeException::VideoModeException(const String& message) : Exception(message, L"VideoModeException") {}

XFerException::XFerException(const wchar_t* message, uint32_t rcode)
    : Exception(message, L"XFerException"), rcode_(rcode)
{
}

XFerException::XFerException(const String& message, uint32_t rcode)
    : Exception(message, L"XFerException"), rcode_(rcode)
{
}

LowSpeedException::LowSpeedException(const wchar_t* message) : Exception(message, L"LowSpeedException") {}
TimeoutException::TimeoutException(const wchar_t* message) : Exception(message, L"TimeoutException") {}
NotImplementedException::NotImplementedException(const wchar_t* message)
    : Exception(message, L"NotImplementedException")
{
}

namespace Xml {
XmlException::XmlException(const wchar_t* message) : CVynUSB3::Exception(message, L"XmlException") {}
XmlException::XmlException(const String& message) : CVynUSB3::Exception(message, L"XmlException") {}
} // namespace Xml

namespace WMI {
Exception::Exception(const wchar_t* message) : CVynUSB3::Exception(message, L"Exception") {}
} // namespace WMI

void ThrowOutOfMemory()
{
    throw OutOfMemoryException();
}

std::unique_ptr<wchar_t[]> DuplicateWideString(const wchar_t* text)
{
    // A null text gives a null result; the copy includes the terminator, and a failed new raises
    // OutOfMemoryException.
    if (text == nullptr)
        return nullptr;
    const size_t count = std::wcslen(text) + 1;
    try {
        std::unique_ptr<wchar_t[]> copy(new wchar_t[count]);
        std::wmemcpy(copy.get(), text, count);
        return copy;
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

} // namespace CVynUSB3
