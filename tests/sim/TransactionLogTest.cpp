/*
 * Checks the bounded transaction log. Entries are appended with addresses counting up from a
 * chosen start. The addresses kept, the entries after a position, the total count and the dropped
 * count are then compared against a table for a log of capacity 4. A second test checks that a
 * long run at the default capacity keeps only the newest entries and that Clear resets both
 * counters.
 */
#include "sim/TransactionLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using CVynUSB3::Sim::Transaction;
using CVynUSB3::Sim::TransactionLog;

namespace {

// Appends count entries with addresses first, first + 1, and so on; count 0 appends nothing. first
// + count is computed in 32 bits, so callers keep it below 2^32.
void AppendAddresses(TransactionLog& log, uint32_t first, uint32_t count)
{
    for (uint32_t address = first; address < first + count; ++address) {
        Transaction entry;
        entry.address = address;
        log.Append(std::move(entry));
    }
}

// Reduces entries to their addresses so whole vectors compare with EXPECT_EQ and show every
// address on a failure.
std::vector<uint32_t> Addresses(const std::vector<Transaction>& entries)
{
    std::vector<uint32_t> addresses;
    for (const Transaction& entry : entries)
        addresses.push_back(entry.address);
    return addresses;
}

} // namespace

// The log keeps the newest entries, oldest first, and counts what it dropped;
// a position taken earlier still finds the entries after it.
TEST(TransactionLog, KeepsTheNewestEntriesInOrder)
{
    // appended is how many addresses from 0 are appended; since is the position given to
    // GetEntriesSince; kept and keptSince are the addresses each call should return.
    struct Case {
        uint32_t appended;
        uint64_t since;
        std::vector<uint32_t> kept;
        std::vector<uint32_t> keptSince;
    };
    // With capacity 4, row {5, 2}: addresses 0..4 go in and 0 is dropped, leaving 1..4, and
    // position 2 gives 2, 3, 4. In row {11, 3}, positions 3..6 are already gone, so all four kept
    // entries come back.
    const Case cases[] = {
        {0, 0, {}, {}},
        {3, 1, {0, 1, 2}, {1, 2}},
        {4, 4, {0, 1, 2, 3}, {}},
        {5, 2, {1, 2, 3, 4}, {2, 3, 4}},
        {11, 3, {7, 8, 9, 10}, {7, 8, 9, 10}}, // the position was dropped
        {11, 9, {7, 8, 9, 10}, {9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appended << " appended, since " << c.since);
        // A fresh log for each case keeps the counters of one case out of the next.
        TransactionLog log(4);
        AppendAddresses(log, 0, c.appended);
        EXPECT_EQ(Addresses(log.GetEntries()), c.kept);
        EXPECT_EQ(Addresses(log.GetEntriesSince(c.since)), c.keptSince);
        EXPECT_EQ(log.GetCount(), c.appended);
        EXPECT_EQ(log.GetDroppedCount(), c.appended - c.kept.size());
    }
}

// A long run holds no more than the capacity; Clear starts afresh.
TEST(TransactionLog, LongRunsStayBounded)
{
    TransactionLog log;
    ASSERT_EQ(log.GetCapacity(), TransactionLog::kDefaultCapacity);
    constexpr uint32_t kRun = 100'000;
    AppendAddresses(log, 0, kRun);
    const std::vector<Transaction> entries = log.GetEntries();
    ASSERT_EQ(entries.size(), TransactionLog::kDefaultCapacity);
    // The oldest kept address is kRun minus the capacity, because addresses start at 0 and only
    // the last capacity entries survive.
    EXPECT_EQ(entries.front().address, kRun - TransactionLog::kDefaultCapacity);
    EXPECT_EQ(entries.back().address, kRun - 1);
    EXPECT_EQ(log.GetDroppedCount(), kRun - TransactionLog::kDefaultCapacity);

    log.Clear();
    EXPECT_EQ(log.GetCount(), 0u);
    EXPECT_EQ(log.GetDroppedCount(), 0u);
    // Starting at 7 shows that the entries after Clear come from the new appends, not from the
    // earlier run.
    AppendAddresses(log, 7, 2);
    EXPECT_EQ(Addresses(log.GetEntries()), (std::vector<uint32_t>{7, 8}));
}
