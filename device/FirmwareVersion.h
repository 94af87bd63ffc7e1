#pragma once

#include "core/String.h"
#include "core/StringUtils.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's firmware version as register 0xF0F00F40 holds it: major in
// bits 15..0, minor in bits 23..16, build in bits 31..24. The text shows
// only bits 26..24 of the build.
struct FirmwareVersion {
    uint16_t major = 0;
    uint8_t minor = 0;
    uint8_t build = 0;
    String text = L"0.0.0";

    static FirmwareVersion FromRegister(uint32_t value)
    {
        FirmwareVersion version;
        version.major = static_cast<uint16_t>(value & 0xFFFF);
        version.minor = static_cast<uint8_t>((value >> 16) & 0xFF);
        version.build = static_cast<uint8_t>(value >> 24);
        version.text = StringUtils::Format(L"%d.%d.%d", version.major, version.minor, version.build & 7);
        return version;
    }
};

} // namespace CVynUSB3
