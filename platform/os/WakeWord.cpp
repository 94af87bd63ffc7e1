#include "platform/os/WakeWord.h"

#include "platform/os/Futex.h"

namespace CVynUSB3::Platform {

bool WakeWord::Sleep(uint32_t seen, const Deadline& deadline) noexcept
{
    timespec left{};
    const bool infinite = deadline.IsInfinite();
    if (!infinite && !deadline.Remaining(left))
        return false;
    uint32_t word = word_.load(std::memory_order_acquire);
    for (;;) {
        if ((word >> 1) != seen)
            return true; // woken since
        if ((word & 1) != 0)
            break;
        // Marked before sleeping: a wake that comes after the mark sees it
        // and makes the call; one that came before changed the word, so the
        // mark fails and the change is seen.
        if (word_.compare_exchange_weak(word, word | 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            word |= 1;
            break;
        }
    }
    FutexWait(word_, word, infinite ? nullptr : &left);
    return true;
}

void WakeWord::Wake() noexcept
{
    uint32_t word = word_.load(std::memory_order_relaxed);
    // One more wake, and the mark cleared: (2n + 1) + 1 and 2n + 2 alike.
    while (!word_.compare_exchange_weak(word, (word | 1) + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    if ((word & 1) != 0)
        FutexWakeAll(word_);
}

} // namespace CVynUSB3::Platform
