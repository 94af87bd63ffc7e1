#pragma once

#include <cstdint>
#include <optional>

namespace CVynUSB3::Sim {

// How a two-head camera's second head sends its frames beside head 0's:
// its frame n (with head 0's frame id of n) goes out together with head 0's
// frame n + lagFrames, and with dropEvery k every k-th of its frames (n = k-1,
// 2k-1, ...) never leaves. A head that is off sends nothing although the
// mode enables it.
struct SecondHeadTiming {
    bool off = false;
    uint32_t lagFrames = 0;
    uint32_t dropEvery = 0;

    // The frame of head 1 that goes out with head 0's frame `frame`, if any.
    std::optional<uint32_t> FrameBeside(uint32_t frame) const noexcept
    {
        if (off || frame < lagFrames)
            return std::nullopt;
        const uint32_t own = frame - lagFrames;
        if (dropEvery != 0 && own % dropEvery == dropEvery - 1)
            return std::nullopt;
        return own;
    }
};

} // namespace CVynUSB3::Sim
