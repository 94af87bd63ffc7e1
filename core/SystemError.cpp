/*
 * Turns errno-style codes into HRESULT-form codes with a readable text, and builds exceptions
 * whose message joins a context to that text. SystemError converts the code with ToHResult first
 * and then takes the text from the converted code.
 */
#include "core/SystemError.h"

#include "core/StringUtils.h"
#include "core/Utf8.h"

#include <cerrno>
#include <cstring>

namespace CVynUSB3 {
namespace {

constexpr uint32_t kWin32Facility = 0x80070000u;

String TextOf(uint32_t code)
{
    if (code == 0)
        return String();
    // Only codes that came from the system (facility 7) have a system text;
    // strerrordesc_np gives the untranslated text, or null for an unknown one.
    if ((code & 0xFFFF0000u) == kWin32Facility) {
        // The low 16 bits hold the errno, so errno 2 arrives here as 0x80070002 and is looked up
        // as 2.
        const char* text = strerrordesc_np(static_cast<int>(code & 0xFFFFu));
        if (text != nullptr) {
            std::string line(text);
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
            }
            return String::FromUtf8(line);
        }
    }
    return StringUtils::Format(L"Unknown error 0x%0lX", code);
}

} // namespace

uint32_t SystemError::ToHResult(int32_t code) noexcept
{
    // Zero and negative values pass unchanged, so -1 becomes 0xFFFFFFFF, which TextOf reports as
    // an unknown error.
    if (code <= 0)
        return static_cast<uint32_t>(code);
    return kWin32Facility | (static_cast<uint32_t>(code) & 0xFFFFu);
}

// errno is read when this runs, so it must run before any other call can change errno.
SystemError::SystemError() : SystemError(errno) {}

SystemError::SystemError(int32_t code) : code_(ToHResult(code)), text_(TextOf(code_)) {}

SystemErrorException::SystemErrorException(const wchar_t* context) : SystemErrorException(SystemError(), context) {}

SystemErrorException::SystemErrorException(int32_t code, const wchar_t* context)
    : SystemErrorException(SystemError(code), context)
{
}

SystemErrorException::SystemErrorException(const SystemError& error, const wchar_t* context)
    : Exception(StringUtils::Format(L"%s: %s.", context, error.GetText()), L"SystemErrorException"),
      code_(error.GetCode())
{
}

} // namespace CVynUSB3
