/*
 * Sizes and clears a slot tally.
 */
#include "acquisition/SlotTally.h"

#include "core/AllocationGuard.h"

#include <algorithm>

namespace CVynUSB3 {

void SlotTally::Reset(size_t partBytes, size_t slotBytes)
{
    // 1000 bytes in 256-byte slots give 4 slots and 1 word.
    const uint64_t slots = slotBytes == 0 ? 0 : (partBytes + slotBytes - 1) / slotBytes;
    const size_t words = static_cast<size_t>((slots + 63) / 64);
    // Kept at 0 until the bits are cleared, so after a failed resize every claim is refused.
    slots_ = 0;
    GuardAllocation([&] { bits_.resize(std::max(words, bits_.size())); });
    std::fill(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(words), 0);
    slots_ = slots;
}

} // namespace CVynUSB3
