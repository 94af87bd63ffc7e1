#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3 {

class BufferRing;

// The storage of one streaming transfer, the pool it returns to and the
// port whose transfer thread made it.
class TransferBuffer {
public:
    static constexpr size_t kPacketBytes = 1024;

    // Raises "Out of memory." when the storage cannot be had. The storage
    // starts zeroed, at no cost for fresh pages: no packet shows before a
    // transfer writes one, and a start does not wait for pages to be cleared.
    TransferBuffer(size_t size, std::weak_ptr<BufferRing> home, uint8_t port);
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    uint8_t* Data() noexcept { return data_.get(); }
    size_t Size() const noexcept { return size_; }
    uint8_t GetPort() const noexcept { return port_; }
    const std::weak_ptr<BufferRing>& GetHome() const noexcept { return home_; }
    // Bytes the last transfer into it moved.
    size_t GetReceived() const noexcept { return received_; }
    void SetReceived(size_t bytes) noexcept { received_ = bytes; }
    // The last transfer into it failed: what it held is lost.
    bool HasFailed() const noexcept { return failed_; }
    void SetFailed(bool failed) noexcept { failed_ = failed; }

    // Clears the header word of every whole packet: what goes back to a pool
    // can never show a packet of an earlier transfer.
    void ZeroHeaderWords() noexcept;
    // Clears the rest of the packet a transfer of `received` bytes ended in
    // (a short bulk packet): its tail never shows bytes of an earlier transfer.
    void ZeroPacketTail(size_t received) noexcept;

private:
    struct FreeStorage {
        void operator()(uint8_t* data) const noexcept;
    };

    std::unique_ptr<uint8_t[], FreeStorage> data_;
    size_t size_;
    std::weak_ptr<BufferRing> home_;
    uint8_t port_;
    size_t received_ = 0;
    bool failed_ = false;
};

using TransferBufferPtr = std::unique_ptr<TransferBuffer>;

} // namespace CVynUSB3
