#pragma once

#include "core/AllocationGuard.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace CVynUSB3 {

// A first-in first-out queue of frame handles in a ring of slots. The slots
// are kept when frames leave, so a queue that has once held its largest
// number of frames allocates nothing more: frames pass through it at no
// allocation cost. A full ring doubles its slots.
template <class T>
class FrameRing {
public:
    size_t Size() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    // Makes room for n frames in advance.
    void Reserve(size_t n)
    {
        if (n > slots_.size())
            Regrow(n);
    }

    void PushBack(T value)
    {
        if (count_ == slots_.size())
            Regrow(slots_.empty() ? 4 : slots_.size() * 2);
        slots_[(head_ + count_) % slots_.size()] = std::move(value);
        ++count_;
    }

    // The oldest frame, taken out; the queue must not be empty.
    T PopFront() noexcept
    {
        T value = std::exchange(slots_[head_], T{});
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return value;
    }

    T& Front() noexcept { return slots_[head_]; }
    T& Back() noexcept { return slots_[(head_ + count_ - 1) % slots_.size()]; }
    const T& Front() const noexcept { return slots_[head_]; }
    const T& Back() const noexcept { return slots_[(head_ + count_ - 1) % slots_.size()]; }

    // Lets every frame go; the slots stay.
    void Clear() noexcept
    {
        while (count_ > 0)
            PopFront();
        head_ = 0;
    }

private:
    void Regrow(size_t slots)
    {
        std::vector<T> grown;
        GuardAllocation([&] { grown.resize(slots); });
        for (size_t i = 0; i < count_; ++i)
            grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_.swap(grown);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace CVynUSB3
