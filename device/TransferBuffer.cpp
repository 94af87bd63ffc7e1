#include "device/TransferBuffer.h"

#include "core/AllocationGuard.h"

#include <cstring>

namespace CVynUSB3 {

TransferBuffer::TransferBuffer(size_t size, std::weak_ptr<BufferRing> home, uint8_t port)
    : data_(GuardAllocation([size] { return std::make_unique<uint8_t[]>(size); })),
      size_(size),
      home_(std::move(home)),
      port_(port)
{
}

void TransferBuffer::ZeroHeaderWords() noexcept
{
    for (size_t at = 0; at + kPacketBytes <= size_; at += kPacketBytes)
        std::memset(data_.get() + at, 0, sizeof(uint32_t));
}

} // namespace CVynUSB3
