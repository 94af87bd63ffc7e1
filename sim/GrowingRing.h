#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace CVynUSB3::Sim {

// A first-in first-out queue over storage it keeps: it doubles when full and
// never shrinks, so a queue that has reached its working size allocates no
// more (a std::deque allocates and frees blocks as it moves along). Not
// thread-safe: its owner's lock guards it.
template <typename T>
class GrowingRing {
public:
    explicit GrowingRing(size_t capacity = 16) : slots_(capacity == 0 ? 1 : capacity) {}

    bool Empty() const noexcept { return count_ == 0; }
    size_t Size() const noexcept { return count_; }

    T& Front() noexcept { return slots_[read_]; }
    const T& Front() const noexcept { return slots_[read_]; }
    T& Back() noexcept { return slots_[(read_ + count_ - 1) % slots_.size()]; }
    // The element `index` places from the oldest.
    T& At(size_t index) noexcept { return slots_[(read_ + index) % slots_.size()]; }

    // The slot of a new newest element, holding whatever it last held: the
    // caller overwrites what it uses (so that a slot keeps its own storage).
    T& PushSlot()
    {
        if (count_ == slots_.size())
            Grow();
        ++count_;
        return Back();
    }
    void Push(T value) { PushSlot() = std::move(value); }

    // The oldest element leaves; its slot keeps what it held until reused.
    void Pop() noexcept
    {
        read_ = (read_ + 1) % slots_.size();
        --count_;
    }
    // The oldest element, moved out.
    T Take()
    {
        T value = std::move(Front());
        Pop();
        return value;
    }

    // Removes the element `index` places from the oldest, keeping the order.
    void Erase(size_t index)
    {
        for (size_t i = index; i + 1 < count_; ++i)
            std::swap(At(i), At(i + 1));
        --count_;
    }

    void Clear() noexcept
    {
        read_ = 0;
        count_ = 0;
    }

private:
    void Grow()
    {
        std::vector<T> larger(slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i)
            larger[i] = std::move(At(i));
        slots_ = std::move(larger);
        read_ = 0;
    }

    std::vector<T> slots_;
    size_t read_ = 0;
    size_t count_ = 0;
};

} // namespace CVynUSB3::Sim
