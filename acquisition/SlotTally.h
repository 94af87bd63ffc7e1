#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3 {

// Which packet slots of one frame part have been written. Packets that name
// their own slot may repeat; a part counts each slot once, so a repeated
// packet can never stand in for one that was lost.
class SlotTally {
public:
    // No slot taken, slots of slotBytes covering partBytes. Keeps its
    // storage when it is large enough; "Out of memory." when it cannot grow.
    void Reset(size_t partBytes, size_t slotBytes);
    // True the first time a slot inside the part is claimed.
    bool Claim(int64_t slot) noexcept
    {
        if (slot < 0 || static_cast<uint64_t>(slot) >= slots_)
            return false;
        uint64_t& word = bits_[static_cast<size_t>(slot) / 64];
        const uint64_t bit = uint64_t{1} << (slot % 64);
        if ((word & bit) != 0)
            return false;
        word |= bit;
        return true;
    }
    uint64_t SlotCount() const noexcept { return slots_; }

private:
    std::vector<uint64_t> bits_;
    uint64_t slots_ = 0;
};

} // namespace CVynUSB3
