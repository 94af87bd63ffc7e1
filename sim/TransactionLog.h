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

// The latest transactions of a camera in the order the camera handled them.
// It keeps the last `capacity` entries and drops older ones, so that a camera
// that runs for hours does not grow without limit.
class TransactionLog {
public:
    static constexpr size_t kDefaultCapacity = 4096;

    explicit TransactionLog(size_t capacity = kDefaultCapacity);

    void Append(Transaction transaction);
    // The entries kept, oldest first.
    std::vector<Transaction> GetEntries() const;
    // The kept entries from a position on, where position n is the (n+1)-th
    // transaction since the last Clear: GetCount() now marks a position for
    // a later call.
    std::vector<Transaction> GetEntriesSince(uint64_t position) const;
    // Transactions since the last Clear, kept or dropped.
    uint64_t GetCount() const;
    uint64_t GetDroppedCount() const;
    size_t GetCapacity() const noexcept { return capacity_; }
    void Clear();

private:
    std::vector<Transaction> EntriesFrom(uint64_t position) const; // with mutex_ held

    const size_t capacity_;
    mutable std::mutex mutex_;
    // A ring once full: the oldest entry is at oldest_.
    std::vector<Transaction> entries_;
    size_t oldest_ = 0;
    uint64_t count_ = 0;
};

} // namespace CVynUSB3::Sim
