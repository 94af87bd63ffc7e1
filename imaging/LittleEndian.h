/*
 * Writes unsigned integers byte by byte, least significant byte first, so the written bytes are
 * little-endian whatever the host's byte order.
 */
#pragma once

#include <cstdint>

namespace CVynUSB3::LittleEndian {

inline void Put16(uint8_t* at, uint16_t value) noexcept
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* at, uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void Put64(uint8_t* at, uint64_t value) noexcept
{
    // The low 32 bits go first, at the lower address.
    Put32(at, static_cast<uint32_t>(value));
    Put32(at + 4, static_cast<uint32_t>(value >> 32));
}

} // namespace CVynUSB3::LittleEndian
