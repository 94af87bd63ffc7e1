/*
 * Stresses LockedMemory from eight threads at once under a single Scope. Each thread, in 200
 * rounds, allocates a block of 1 to 4 pages less 0 to 2 bytes and stamps it with its own mark; it
 * then builds a Buffer, checks the marks, and frees the block. Any changed mark is counted as
 * damage, and after all threads have joined, the figures must equal their baseline.
 */
#include "imaging/Buffer.h"
#include "imaging/LockedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace CVynUSB3;

// Pools allocate and release frames from several threads at once; the figures
// must come back exactly and no two live allocations may share memory.
TEST(LockedMemoryThreaded, ConcurrentAllocationsKeepTheFiguresExact)
{
    LockedMemory::Scope scope;
    const uint64_t minimum = LockedMemory::GetWorkingSetMinimum();
    const uint64_t allocated = LockedMemory::GetAllocatedBytes();
    const size_t page = LockedMemory::GetPageSize();

    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const auto mark = static_cast<uint8_t>(t + 1);
            for (int round = 0; round < 200; ++round) {
                // For example, t = 1 and round = 4 gives page * (1 + 5 % 4) - 1, which is two
                // pages less one byte.
                const size_t bytes = page * (1 + (round + t) % 4) - static_cast<size_t>(round % 3);
                auto* memory = static_cast<uint8_t*>(LockedMemory::Allocate(bytes));
                // Every 512th byte gets the thread's mark t + 1, so another thread writing into
                // the same memory would show up as a wrong mark.
                for (size_t i = 0; i < bytes; i += 512)
                    memory[i] = mark;
                // The frame is built between marking and checking, so an allocation that
                // overlapped the held block would overwrite some marks.
                Buffer frame(ImageDescriptor{}, Array<uint8_t>{mark}, 4096, Array<uint8_t>{});
                for (size_t i = 0; i < bytes; i += 512)
                    if (memory[i] != mark)
                        damaged.fetch_add(1);
                LockedMemory::Free(memory, bytes);
                // The frame's first byte must still hold the mark after the raw block is freed.
                if (frame.GetBase()[0] != mark)
                    damaged.fetch_add(1);
                (void)LockedMemory::GetWorkingSetMinimum();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum);
    EXPECT_EQ(LockedMemory::GetAllocatedBytes(), allocated);
}
