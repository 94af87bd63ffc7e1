/*
 * Array owns a fixed-size heap block through a unique_ptr, copies it deeply and checks every
 * indexed access. Allocation is routed through GuardAllocation, so a failure surfaces as the
 * library's out-of-memory error, and count_ changes only after the block has been allocated. The
 * List constructor is defined at the end, after List.h, where List is a complete type.
 */
#pragma once

#include "core/AllocationGuard.h"
#include "core/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace CVynUSB3 {

template <class T>
class List;

// A counted array, copied deeply; every query for a list of values returns one.
// Elements are value-initialised. A bad index raises "Array bound exceeded.".
template <class T>
class Array {
public:
    Array() noexcept = default;
    explicit Array(size_t count) { Allocate(count); }
    Array(std::initializer_list<T> values)
    {
        Allocate(values.size());
        std::copy(values.begin(), values.end(), data_.get());
    }
    explicit Array(const List<T>& list);
    Array(const Array& other)
    {
        Allocate(other.count_);
        std::copy(other.begin(), other.end(), data_.get());
    }
    // The source is left empty, with count 0 and no block, and stays usable.
    Array(Array&& other) noexcept : count_(std::exchange(other.count_, 0)), data_(std::move(other.data_)) {}

    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        // An equal count reuses the block; otherwise a failed allocation leaves this array as it
        // was.
        if (count_ != other.count_)
            Allocate(other.count_);
        std::copy(other.begin(), other.end(), data_.get());
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            count_ = std::exchange(other.count_, 0);
            data_ = std::move(other.data_);
        }
        return *this;
    }

    size_t Count() const noexcept { return count_; }

    T& operator[](size_t index)
    {
        if (index >= count_)
            throw InvalidOperationException(L"Array bound exceeded.");
        return data_[index];
    }
    // The const overload reuses the checked one; the cast only lets it make that call, and nothing
    // is written.
    const T& operator[](size_t index) const { return const_cast<Array&>(*this)[index]; }

    // A failed allocation leaves the array as it was.
    void Resize(size_t count)
    {
        // Built first so that a failure leaves this array untouched; growing an int array from 3
        // to 5 keeps 3 values and adds two zeros.
        Array resized(count);
        const size_t keep = std::min(count_, count);
        for (size_t i = 0; i < keep; ++i)
            resized.data_[i] = std::move(data_[i]);
        *this = std::move(resized);
    }

    T* Data() noexcept { return data_.get(); }
    const T* Data() const noexcept { return data_.get(); }
    T* begin() noexcept { return data_.get(); }
    T* end() noexcept { return data_.get() + count_; }
    const T* begin() const noexcept { return data_.get(); }
    const T* end() const noexcept { return data_.get() + count_; }

    bool operator==(const Array& other) const
    {
        return count_ == other.count_ && std::equal(begin(), end(), other.begin());
    }

private:
    void Allocate(size_t count)
    {
        GuardAllocation([&] {
            // A size beyond any object's fails here, the same with every compiler.
            if (count > static_cast<size_t>(PTRDIFF_MAX) / sizeof(T))
                throw std::bad_alloc();
            // A count of 0 stores no block, so begin() and end() are both null; the trailing ()
            // value-initialises each element.
            data_.reset(count == 0 ? nullptr : new T[count]());
        });
        count_ = count;
    }

    size_t count_ = 0;
    std::unique_ptr<T[]> data_;
};

// Whether the array holds a value equal to `value`.
template <class T>
bool Contains(const Array<T>& values, const T& value)
{
    for (const T& held : values)
        if (held == value)
            return true;
    return false;
}

} // namespace CVynUSB3

#include "core/List.h"

namespace CVynUSB3 {

template <class T>
Array<T>::Array(const List<T>& list)
{
    Allocate(list.Count());
    size_t i = 0;
    for (const T& value : list)
        data_[i++] = value;
}

} // namespace CVynUSB3
