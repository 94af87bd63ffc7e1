#pragma once

#include <chrono>
#include <cstdint>

namespace CVynUSB3::Sim {

// How a simulated camera keeps user sets in its flash (see UserSetModel).
struct SimUserSets {
    // Bit 9 of 0xF0F00408: the erase command is offered.
    bool eraseSupported = true;
    // The "FlashFeature" block (custom peripheral 16) whose record travels
    // with a set.
    bool flashFeature = true;
    // After a load command 0xF0F00000 shows bit 31 (busy) for this many
    // reads and at least this long (CameraModel::NeverReady: for ever).
    uint32_t busyReadsAfterLoad = 1;
    std::chrono::milliseconds busyTimeAfterLoad{20};
};

} // namespace CVynUSB3::Sim
