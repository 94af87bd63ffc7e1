#pragma once

#include <cstdint>

namespace VynUSB3 {

// The camera's over-temperature status, as its status register reports it.
enum class OverTemperatureStatus : uint32_t {
    Normal = 0,
    Warning = 1,
    Fault = 2,
};

} // namespace VynUSB3
