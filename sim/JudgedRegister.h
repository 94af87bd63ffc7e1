#pragma once

#include "sim/RegisterSpace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace CVynUSB3::Sim {

// What the camera makes of a write: given what it holds and what was
// written, the value it holds now, or nothing when it refuses the write.
// Runs under the register space's lock.
using RegisterJudge = std::function<std::optional<uint32_t>(RegisterSpace& space, uint32_t held, uint32_t written)>;

// A register whose written value the camera judges; a refused write keeps
// what the register held and calls `refused`. `selfClearingBits` are
// command bits that reach the judge but never stay.
inline RegisterDefinition JudgedRegister(uint32_t address, uint32_t initial, std::function<void()> refused,
                                         RegisterJudge judge, uint32_t selfClearingBits = 0)
{
    auto held = std::make_shared<uint32_t>(initial & ~selfClearingBits); // guarded by the space's lock
    RegisterDefinition definition{*held};
    definition.selfClearingBits = selfClearingBits;
    definition.onWrite = [address, held, refused = std::move(refused), judge = std::move(judge),
                          selfClearingBits](RegisterSpace& space, uint32_t written) {
        if (const std::optional<uint32_t> taken = judge(space, *held, written))
            *held = *taken & ~selfClearingBits;
        else
            refused();
        space.Poke(address, *held);
    };
    return definition;
}

} // namespace CVynUSB3::Sim
