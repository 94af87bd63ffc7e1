#include "sim/TransactionLog.h"

namespace CVynUSB3::Sim {

void TransactionLog::Append(Transaction transaction)
{
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(transaction));
}

std::vector<Transaction> TransactionLog::GetEntries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t TransactionLog::GetCount() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void TransactionLog::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace CVynUSB3::Sim
