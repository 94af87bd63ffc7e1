#pragma once

#include "core/String.h"
#include "platform/os/SystemFacts.h"

#include <cstdint>
#include <filesystem>

namespace CVynUSB3 {

// The process-wide values every part may read.
class GlobalOptions {
public:
    // The library version written into every settings file (the project's
    // version, four numbers).
    static const wchar_t* LibVersion() noexcept;

    // Lets register-backed getters answer from their cached copies; on at
    // load. Read without a lock at every getter call.
    static bool GetRegisterCacheEnabled() noexcept;
    static void SetRegisterCacheEnabled(bool enabled) noexcept;

    // The computer's processor cores (hardware threads not counted, at most
    // 255), found on the first request and kept; never fails, 1 at worst.
    static uint8_t GetNumberOfCores();
    // The computer's manufacturer, found on the first request and kept; the
    // empty text when it cannot be read.
    static const String& GetManufacturer();

    // The cores the operating system reports, asked afresh; raises Exception
    // "Unable to read the processor topology." when it reports none.
    static unsigned CountPhysicalCores(const std::filesystem::path& root = Platform::kSystemRoot);

    // What GetNumberOfCores and GetManufacturer find, without the cache.
    static uint8_t FindNumberOfCores(const std::filesystem::path& root);
    static String FindManufacturer(const std::filesystem::path& root);
};

} // namespace CVynUSB3
