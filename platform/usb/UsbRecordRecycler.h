#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace CVynUSB3::Platform {

// Memory of released transfer records of one endpoint, kept for the next
// ones so that steady streaming allocates nothing. A block comes back only
// when the last holder (caller, link or backend) has released its record.
class UsbRecordRecycler {
public:
    UsbRecordRecycler() = default;
    UsbRecordRecycler(const UsbRecordRecycler&) = delete;
    UsbRecordRecycler& operator=(const UsbRecordRecycler&) = delete;
    ~UsbRecordRecycler();

    // A block of `bytes` (aligned as operator new aligns); throws
    // std::bad_alloc when none is kept and none can be made.
    void* Take(size_t bytes);
    void Give(void* block, size_t bytes) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    std::mutex mutex_;
    FreeBlock* free_ = nullptr;
    size_t blockBytes_ = 0; // records of one type, so one size; others are not kept
};

// The allocator that std::allocate_shared uses for transfer records: each
// copy (the one inside the shared block included) keeps the recycler alive.
template <class T>
class UsbRecordAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    explicit UsbRecordAllocator(std::shared_ptr<UsbRecordRecycler> recycler) noexcept
        : recycler_(std::move(recycler))
    {
    }
    template <class U>
    UsbRecordAllocator(const UsbRecordAllocator<U>& other) noexcept : recycler_(other.recycler_)
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(recycler_->Take(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { recycler_->Give(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const UsbRecordAllocator<U>& other) const noexcept
    {
        return recycler_ == other.recycler_;
    }

private:
    template <class U>
    friend class UsbRecordAllocator;

    std::shared_ptr<UsbRecordRecycler> recycler_;
};

} // namespace CVynUSB3::Platform
