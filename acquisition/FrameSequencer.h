#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Widens the 8-bit frame ids of one head's stream into a 32-bit running
// number, so that frames 256 apart are not taken for the same one. Every
// head of a camera starts from 0 at each acquisition start and sees the
// same ids for the frames taken together, so their numbers agree as long
// as no head misses 192 frames in a row. An id up to 64 behind the newest
// (a frame finishing late over several ports) is an earlier frame.
class FrameSequencer {
public:
    static constexpr uint8_t kMaxBehind = 64;

    void Reset() noexcept
    {
        newestId_ = 0;
        newest_ = 0;
    }

    uint32_t Next(uint8_t frameId) noexcept
    {
        const auto ahead = static_cast<uint8_t>(frameId - newestId_);
        if (ahead > 0 && ahead >= 256 - kMaxBehind)
            return newest_ - static_cast<uint8_t>(newestId_ - frameId);
        newestId_ = frameId;
        newest_ += ahead;
        return newest_;
    }

private:
    uint8_t newestId_ = 0;
    uint32_t newest_ = 0;
};

} // namespace CVynUSB3
