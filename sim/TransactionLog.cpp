/*
 * Keeps the latest transactions in a ring guarded by one mutex, while count_ numbers every append
 * since Clear, so positions stay absolute after old entries are dropped.
 */
#include "sim/TransactionLog.h"

#include <algorithm>

namespace CVynUSB3::Sim {

// A capacity of 0 becomes 1, so the modulo in Append never divides by zero.
TransactionLog::TransactionLog(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void TransactionLog::Append(Transaction transaction)
{
    std::lock_guard lock(mutex_);
    if (entries_.size() < capacity_) {
        entries_.push_back(std::move(transaction));
    } else {
        entries_[oldest_] = std::move(transaction);
        oldest_ = (oldest_ + 1) % capacity_;
    }
    ++count_;
}

std::vector<Transaction> TransactionLog::EntriesFrom(uint64_t position) const
{
    const uint64_t firstKept = count_ - entries_.size();
    // Example: capacity 4 after 10 appends keeps positions 6 to 9; position 8 skips 2, position 3
    // starts at 6, and position 12 returns nothing.
    const size_t skip = static_cast<size_t>(std::min<uint64_t>(std::max(position, firstKept) - firstKept, entries_.size()));
    std::vector<Transaction> entries;
    entries.reserve(entries_.size() - skip);
    for (size_t i = skip; i < entries_.size(); ++i)
        entries.push_back(entries_[(oldest_ + i) % entries_.size()]);
    return entries;
}

std::vector<Transaction> TransactionLog::GetEntries() const
{
    std::lock_guard lock(mutex_);
    return EntriesFrom(0);
}

std::vector<Transaction> TransactionLog::GetEntriesSince(uint64_t position) const
{
    std::lock_guard lock(mutex_);
    return EntriesFrom(position);
}

uint64_t TransactionLog::GetCount() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

uint64_t TransactionLog::GetDroppedCount() const
{
    std::lock_guard lock(mutex_);
    return count_ - entries_.size();
}

void TransactionLog::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    oldest_ = 0;
    count_ = 0;
}

} // namespace CVynUSB3::Sim
