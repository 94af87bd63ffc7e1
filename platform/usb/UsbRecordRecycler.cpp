/*
 * Keeps a singly linked free list, under a mutex, of blocks of one size: the first size ever asked
 * for. Blocks of any other size, or too small to hold the link, go straight to operator new and
 * operator delete.
 */
#include "platform/usb/UsbRecordRecycler.h"

#include <new>
#include <utility>

namespace CVynUSB3::Platform {

UsbRecordRecycler::~UsbRecordRecycler()
{
    while (free_ != nullptr)
        ::operator delete(std::exchange(free_, free_->next));
}

void* UsbRecordRecycler::Take(size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        if (blockBytes_ == 0)
            blockBytes_ = bytes;
        if (bytes == blockBytes_ && free_ != nullptr)
            return std::exchange(free_, free_->next);
    }
    return ::operator new(bytes);
}

void UsbRecordRecycler::Give(void* block, size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        if (bytes == blockBytes_ && bytes >= sizeof(FreeBlock)) {
            // The freed block's own memory holds the link, so keeping it allocates nothing.
            free_ = ::new (block) FreeBlock{free_};
            return;
        }
    }
    ::operator delete(block);
}

} // namespace CVynUSB3::Platform
