#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The camera's over-temperature status, as its status register reports it.
struct OverTemperatureStatus {
    enum Id : uint32_t {
        Normal = 0,
        Warning = 1,
        Fault = 2,
    };

    static constexpr uint32_t kRegister = 0xF0F00F38;

    // Bit 0 is a fault and outranks bit 1, a warning; the other bits mean
    // nothing.
    static constexpr Id FromRegister(uint32_t value) noexcept
    {
        if ((value & 1u) != 0)
            return Fault;
        if ((value & 2u) != 0)
            return Warning;
        return Normal;
    }
};

} // namespace CVynUSB3
