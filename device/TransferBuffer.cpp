#include "device/TransferBuffer.h"

#include "core/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace CVynUSB3 {

namespace {

// calloc rather than a value-initialised new: large blocks come as fresh
// mapped pages that are zero already, so nothing is written to them here.
uint8_t* AllocateZeroed(size_t size)
{
    void* data = std::calloc(size == 0 ? 1 : size, 1);
    if (data == nullptr)
        ThrowOutOfMemory();
    return static_cast<uint8_t*>(data);
}

} // namespace

void TransferBuffer::FreeStorage::operator()(uint8_t* data) const noexcept
{
    std::free(data);
}

TransferBuffer::TransferBuffer(size_t size, std::weak_ptr<BufferRing> home, uint8_t port)
    : data_(AllocateZeroed(size)), size_(size), home_(std::move(home)), port_(port)
{
}

void TransferBuffer::ZeroHeaderWords() noexcept
{
    for (size_t at = 0; at + kPacketBytes <= size_; at += kPacketBytes)
        std::memset(data_.get() + at, 0, sizeof(uint32_t));
}

void TransferBuffer::ZeroPacketTail(size_t received) noexcept
{
    if (received >= size_ || received % kPacketBytes == 0)
        return;
    const size_t end = std::min(size_, received - received % kPacketBytes + kPacketBytes);
    std::memset(data_.get() + received, 0, end - received);
}

} // namespace CVynUSB3
