#pragma once

#include "imaging/BasicBuffer.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The payload of one USB transfer, without header. It remembers the transfer
// thread (one per USB port) that owns it, which the collector passes on with
// each packet, and an opaque context of its creator that it never uses.
class RawBuffer : public BasicBuffer {
public:
    RawBuffer(size_t payloadSize, void* creatorContext, uint8_t transferIndex)
        : BasicBuffer(payloadSize, size_t{0}), creatorContext_(creatorContext), transferIndex_(transferIndex)
    {
    }
    ~RawBuffer() override = default;

    void* GetCreatorContext() const noexcept { return creatorContext_; }
    uint8_t GetTransferIndex() const noexcept { return transferIndex_; }

private:
    void* creatorContext_;
    uint8_t transferIndex_;
};

} // namespace CVynUSB3
