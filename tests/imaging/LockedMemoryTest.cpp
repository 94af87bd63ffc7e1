/*
 * Tests the LockedMemory allocator and the working-set figures it keeps. Each allocation is
 * rounded up to whole pages, and it raises the minimum and the maximum by those page bytes; Free
 * lowers them again. LockedMemory::Scope holds one counted reference to the set-up, and the last
 * Shutdown zeroes the figures and restores the process lock limit. Two helpers run in death-test
 * child processes, so they can drop capabilities and set RLIMIT_MEMLOCK to zero without touching
 * the test process. They report through their exit code: 0 means success, and each other code
 * names the first check that failed.
 */
#include "imaging/BasicBuffer.h"
#include "imaging/LockedMemory.h"
#include "platform/os/MemoryLock.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace CVynUSB3;

namespace {

// Scans the bytes one at a time; a size of 0 never enters the loop and counts as all zero.
bool AllZero(const void* memory, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(memory);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Drops the capabilities that let a process lock memory past its limit or
// raise the limit, so that a process run as root is refused like any user.
bool DropLockCapabilities()
{
    // Version 3 of the capability ABI uses _LINUX_CAPABILITY_U32S_3 data words, and pid 0
    // addresses the calling process, so capget fills the masks in place.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int capability : {CAP_IPC_LOCK, CAP_SYS_RESOURCE}) {
        // A capability number selects a 32-bit word (number / 32) and a bit within it (number %
        // 32); for example, capability 40 would be bit 8 of word 1.
        data[capability / 32].effective &= ~(1u << (capability % 32));
        // Clearing the permitted bit as well as the effective one means the process cannot raise
        // the capability back later.
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    // Writes the edited masks back with the same header; a failing capset makes the helper report
    // failure.
    return syscall(SYS_capset, &header, data) == 0;
}

bool AllResident(void* memory, size_t size)
{
    const size_t pageSize = LockedMemory::GetPageSize();
    // One residency byte per page, rounded up: with 4096-byte pages, a size of 4097 needs 2
    // entries.
    std::vector<unsigned char> residency((size + pageSize - 1) / pageSize);
    // A failing mincore call is reported as not resident, so the caller's check fails rather than
    // passing unchecked.
    if (mincore(memory, size, residency.data()) != 0)
        return false;
    // Only the low bit of each mincore entry reports residency, so the other bits are masked off.
    for (unsigned char page : residency)
        if ((page & 1) == 0)
            return false;
    return true;
}

// Runs in a child process whose lock limit is 0 and cannot be raised.
// Returns 0 when an allocation there still gives resident, zeroed, writable
// memory and the refusal is counted.
int AllocateWithLockingRefused()
{
    // Each setup step has its own exit code, so a failed child shows which step went wrong.
    if (!DropLockCapabilities()) {
        std::fprintf(stderr, "capabilities not dropped\n");
        return 2;
    }
    // Soft and hard limits both 0: without CAP_SYS_RESOURCE the limit cannot be raised back, and
    // without CAP_IPC_LOCK any lock is refused.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_MEMLOCK, &none) != 0) {
        std::fprintf(stderr, "lock limit not lowered\n");
        return 3;
    }
    LockedMemory::Scope scope;
    // The baselines are read after the Scope exists, so they already include the set-up's base
    // figures.
    const uint64_t refusals = LockedMemory::GetLockRefusals();
    const uint64_t minimum = LockedMemory::GetWorkingSetMinimum();
    // Five pages plus 7 bytes spans 6 pages (20487 bytes with 4096-byte pages), which is why the
    // minimum must rise by 6 pages.
    const size_t size = 5 * LockedMemory::GetPageSize() + 7;
    void* memory = nullptr;
    try {
        // Allocate reports a hard failure by throwing; a refused lock must not throw, only be
        // counted.
        memory = LockedMemory::Allocate(size);
    } catch (const Exception& error) {
        std::fprintf(stderr, "allocation failed: %s\n", error.what());
        return 4;
    }
    if (LockedMemory::GetLockRefusals() != refusals + 1) {
        std::fprintf(stderr, "refusal not counted\n");
        return 5;
    }
    if (!AllZero(memory, size) || !AllResident(memory, size)) {
        std::fprintf(stderr, "memory not zeroed and resident\n");
        return 6;
    }
    // The figures still grow by the rounded page count even though the pages could not be locked.
    if (LockedMemory::GetWorkingSetMinimum() != minimum + 6 * LockedMemory::GetPageSize()) {
        std::fprintf(stderr, "figures not raised\n");
        return 7;
    }
    // Writing the last byte proves that the tail of the final, partly used page is writable; a
    // fault would kill the child with a nonzero status.
    static_cast<uint8_t*>(memory)[size - 1] = 0x5A;
    LockedMemory::Free(memory, size);

    // A whole frame buffer works the same way.
    BasicBuffer frame(3 * 1024 * 1024, size_t{54});
    const uint8_t payload[1020] = {1, 2, 3};
    // Expects a write at offset 3085 to copy nothing and a write at offset 3 to copy all 1020
    // bytes; any other result exits with 8.
    if (frame.WriteAt(payload, sizeof(payload), 3085) != 0 || frame.WriteAt(payload, sizeof(payload), 3) != 1020) {
        std::fprintf(stderr, "frame buffer not writable\n");
        return 8;
    }
    return 0;
}

// Runs in a child process. Returns 0 when a new frame buffer's pages were
// each written by the allocation (a locked page can still fault on its first
// write where memory is backed lazily beneath the system) and are resident,
// whether the system locked them or refused to.
int AllocationWritesEveryPage(bool refuseLocking)
{
    // Only the refused run drops capabilities and the limit; the other run keeps the rights the
    // child inherited.
    if (refuseLocking) {
        const rlimit none{0, 0};
        if (!DropLockCapabilities() || setrlimit(RLIMIT_MEMLOCK, &none) != 0) {
            std::fprintf(stderr, "locking not refused\n");
            return 2;
        }
    }
    LockedMemory::Scope scope;
    const size_t page = LockedMemory::GetPageSize();
    const uint64_t refusals = LockedMemory::GetLockRefusals();
    const uint64_t touched = LockedMemory::GetTouchedBytes();
    // 64 pages minus 100 bytes of payload plus the 54-byte header is 64 pages minus 46 bytes,
    // which rounds up to exactly the 64 pages expected as touched.
    const size_t payload = 64 * page - 100;
    const size_t header = 54;
    BasicBuffer frame(payload, header);
    // Exactly one refusal is expected for the one allocation when locking is refused, and none
    // otherwise.
    if (LockedMemory::GetLockRefusals() != refusals + (refuseLocking ? 1 : 0)) {
        std::fprintf(stderr, "locking %s unexpectedly\n", refuseLocking ? "allowed" : "refused");
        return 3;
    }
    // Touched bytes grow in whole pages, so all 64 pages of the allocation must have been written,
    // including the partly used last one.
    if (LockedMemory::GetTouchedBytes() != touched + 64 * page) {
        std::fprintf(stderr, "%llu of %zu bytes written at allocation\n",
                     static_cast<unsigned long long>(LockedMemory::GetTouchedBytes() - touched), 64 * page);
        return 4;
    }
    // Checks header and payload together, since they are the one allocation whose pages were
    // written.
    if (!AllResident(frame.GetBase(), header + payload) || !AllZero(frame.GetBase(), header + payload)) {
        std::fprintf(stderr, "memory not zeroed and resident\n");
        return 5;
    }
    return 0;
}

} // namespace

// Two nested Scopes raise the reference count by two, so the set-up is counted rather than
// flagged.
TEST(LockedMemory, CountedSetUpRecordsFiguresThatFollowAllocations)
{
    const uint32_t references = LockedMemory::GetReferenceCount();
    LockedMemory::Scope outer;
    LockedMemory::Scope inner;
    EXPECT_EQ(LockedMemory::GetReferenceCount(), references + 2);

    const size_t page = LockedMemory::GetPageSize();
    const uint64_t minimum = LockedMemory::GetWorkingSetMinimum();
    const uint64_t maximum = LockedMemory::GetWorkingSetMaximum();
    // Each figure equals its base constant plus the bytes allocated at that moment, including
    // allocations made elsewhere in the process.
    EXPECT_EQ(minimum, LockedMemory::kBaseWorkingSetMinimum + LockedMemory::GetAllocatedBytes());
    EXPECT_EQ(maximum, LockedMemory::kBaseWorkingSetMaximum + LockedMemory::GetAllocatedBytes());

    // A zero-byte request returns null and leaves the figures unchanged.
    EXPECT_EQ(LockedMemory::Allocate(0), nullptr);
    EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum);

    struct Case {
        size_t bytes;
        size_t pages;
    };
    // Each case pairs a request with its expected page count: 1 byte and exactly one page both
    // take 1 page, one byte more takes 2, and 3 pages less one byte takes 3.
    const Case cases[] = {{1, 1}, {page, 1}, {page + 1, 2}, {3 * page - 1, 3}};
    std::vector<void*> held;
    uint64_t grown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* memory = LockedMemory::Allocate(c.bytes);
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(AllZero(memory, c.bytes));
        EXPECT_TRUE(AllResident(memory, c.bytes));
        held.push_back(memory);
        grown += c.pages * page;
        // The figures grow by the running total of rounded pages, not by the requested bytes.
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum + grown);
        EXPECT_EQ(LockedMemory::GetWorkingSetMaximum(), maximum + grown);
    }
    for (size_t i = 0; i < held.size(); ++i) {
        // Free is given the same byte count as the allocation, so it can take the same rounded
        // pages back off the figures.
        LockedMemory::Free(held[i], cases[i].bytes);
        grown -= cases[i].pages * page;
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum + grown);
        EXPECT_EQ(LockedMemory::GetWorkingSetMaximum(), maximum + grown);
    }

    // A buffer's header and payload are one allocation.
    {
        // 2 pages of payload plus the 54-byte header round up to 3 pages.
        BasicBuffer buffer(2 * page, size_t{54});
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum + 3 * page);
    }
    // Destroying the buffer at the end of the block gives its pages back.
    EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum);
}

TEST(LockedMemory, LastShutdownZeroesFiguresAndRestoresTheLockLimit)
{
    // The library holds the set-up from load to unload: give its references
    // back as unloading would, and take them again at the end.
    struct LibraryReferences {
        // The count is captured when the member is initialised, before the constructor body runs
        // the matching number of Shutdown calls.
        uint32_t count = LockedMemory::GetReferenceCount();
        LibraryReferences()
        {
            for (uint32_t i = 0; i < count; ++i)
                LockedMemory::Shutdown();
        }
        // Re-taking the references in the destructor restores the set-up even when an ASSERT
        // leaves the test early.
        ~LibraryReferences()
        {
            for (uint32_t i = 0; i < count; ++i)
                LockedMemory::Init();
        }
    } released;
    ASSERT_EQ(LockedMemory::GetReferenceCount(), 0u);
    // The limit is read while no reference is held, so it is the limit from before any set-up.
    const auto original = Platform::GetLockLimit();
    ASSERT_TRUE(original.has_value());
    {
        LockedMemory::Scope scope;
        void* memory = LockedMemory::Allocate(1);
        const auto applied = Platform::GetLockLimit();
        ASSERT_TRUE(applied.has_value());
        // As much of the minimum as the process may have, and never less than before.
        EXPECT_GE(applied->Soft, std::min(LockedMemory::GetWorkingSetMinimum(), applied->Hard));
        EXPECT_GE(applied->Soft, original->Soft);
        LockedMemory::Free(memory, 1);
    }
    // Closing the last Scope is the last Shutdown, which zeroes both figures.
    EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), 0u);
    EXPECT_EQ(LockedMemory::GetWorkingSetMaximum(), 0u);
    const auto restored = Platform::GetLockLimit();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->Soft, original->Soft);
    EXPECT_EQ(restored->Hard, original->Hard);

    // A surplus shutdown changes nothing.
    LockedMemory::Shutdown();
    EXPECT_EQ(LockedMemory::GetReferenceCount(), 0u);
}

TEST(LockedMemory, RefusedLockingKeepsTheMemoryResident)
{
    // EXPECT_EXIT runs the helper in a child, and std::_Exit ends it with the helper's code
    // without running destructors or exit handlers; the empty pattern places no requirement on
    // stderr.
    EXPECT_EXIT(std::_Exit(AllocateWithLockingRefused()), testing::ExitedWithCode(0), "");
}

TEST(LockedMemory, MemoryThatCannotBeHadIsOutOfMemory)
{
    LockedMemory::Scope scope;
    const uint64_t minimum = LockedMemory::GetWorkingSetMinimum();
    const uint64_t allocated = LockedMemory::GetAllocatedBytes();
    // SIZE_MAX and 2^62 bytes cannot be had; each must throw OutOfMemoryException and leave both
    // figures untouched, so a failed request is never counted.
    for (size_t bytes : {SIZE_MAX, size_t{1} << 62}) {
        try {
            LockedMemory::Allocate(bytes);
            ADD_FAILURE() << bytes << " bytes allocated";
        } catch (const OutOfMemoryException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Out of memory.");
        }
        EXPECT_EQ(LockedMemory::GetWorkingSetMinimum(), minimum);
        EXPECT_EQ(LockedMemory::GetAllocatedBytes(), allocated);
    }
}

TEST(LockedMemory, NewFrameMemoryIsWrittenPageByPageLockedOrNot)
{
    // Each mode runs in its own child, so the capabilities and limit dropped in the refused run
    // never reach the test process.
    for (bool refuseLocking : {false, true}) {
        SCOPED_TRACE(refuseLocking ? "locking refused" : "locking allowed");
        EXPECT_EXIT(std::_Exit(AllocationWritesEveryPage(refuseLocking)), testing::ExitedWithCode(0), "");
    }
}
