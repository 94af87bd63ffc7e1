#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CVynUSB3::Sim {

enum class TransactionKind { ReadQuadlet, ReadBlock, WriteQuadlet, WriteBlock };

// One register transaction the camera carried out or refused.
struct Transaction {
    TransactionKind kind = TransactionKind::ReadQuadlet;
    uint32_t address = 0;
    // The quadlet read or written; 0 for blocks.
    uint32_t value = 0;
    // The bytes of a block read or write (as answered or as sent).
    std::vector<uint8_t> data;
    uint32_t port = 0;  // index of the USB port it came on
    uint8_t rcode = 0;  // what the camera answered

    bool IsRead() const noexcept { return kind == TransactionKind::ReadQuadlet || kind == TransactionKind::ReadBlock; }
    bool IsWrite() const noexcept { return !IsRead(); }
};

// Every transaction of a camera in the order the camera handled them.
class TransactionLog {
public:
    void Append(Transaction transaction);
    std::vector<Transaction> GetEntries() const;
    size_t GetCount() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Transaction> entries_;
};

} // namespace CVynUSB3::Sim
