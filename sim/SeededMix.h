#pragma once

#include <cstdint>

namespace CVynUSB3::Sim {

// A 64-bit mixing step (splitmix64's finaliser): the simulator's seeded
// choices are functions of a seed and a position, never of timing.
constexpr uint64_t Mix64(uint64_t v) noexcept
{
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBull;
    v ^= v >> 31;
    return v;
}

} // namespace CVynUSB3::Sim
