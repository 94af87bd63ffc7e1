#pragma once

#include "core/Exception.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

// A system error code in HRESULT form with its text.
class SystemError {
public:
    // From the calling thread's last system error (errno).
    SystemError();
    explicit SystemError(int32_t code);
    virtual ~SystemError() = default;

    uint32_t GetCode() const noexcept { return code_; }
    const String& GetText() const noexcept { return text_; }

    // 0 and negative values stay; a positive value v becomes 0x80070000 | (v & 0xFFFF).
    static uint32_t ToHResult(int32_t code) noexcept;

private:
    uint32_t code_;
    String text_;
};

// Message: the context, ": ", the system text and ".".
class SystemErrorException : public Exception {
public:
    explicit SystemErrorException(const wchar_t* context);
    SystemErrorException(int32_t code, const wchar_t* context);

    uint32_t GetCode() const noexcept { return code_; }

private:
    SystemErrorException(const SystemError& error, const wchar_t* context);
    uint32_t code_;
};

} // namespace CVynUSB3
