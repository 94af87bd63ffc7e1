#pragma once

#include <cstdint>
#include <vector>

namespace CVynUSB3::Sim {

// Appends a quadlet in the bus's byte order (little-endian).
inline void AppendQuadlet(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace CVynUSB3::Sim
