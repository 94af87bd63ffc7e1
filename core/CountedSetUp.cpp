/*
 * Keeps the count under one mutex, so start and stop run with the mutex held and never overlap.
 */
#include "core/CountedSetUp.h"

namespace CVynUSB3 {

void CountedSetUp::AddReference()
{
    const std::lock_guard lock(mutex_);
    if (count_ == 0 && start_ != nullptr)
        start_();
    // Counted only after start_ returns, so a throwing start leaves the count at 0.
    ++count_;
}

void CountedSetUp::Release() noexcept
{
    const std::lock_guard lock(mutex_);
    if (count_ == 0)
        return;
    if (--count_ == 0 && stop_ != nullptr)
        stop_();
}

uint32_t CountedSetUp::GetCount() const noexcept
{
    const std::lock_guard lock(mutex_);
    return count_;
}

} // namespace CVynUSB3
