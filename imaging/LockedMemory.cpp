#include "imaging/LockedMemory.h"

#include "core/Exception.h"
#include "platform/os/MemoryLock.h"

#include <algorithm>
#include <mutex>

namespace CVynUSB3 {

namespace {

struct State {
    std::mutex mutex;
    uint32_t references = 0;
    uint64_t allocatedBytes = 0;
    uint64_t lockRefusals = 0;
    uint64_t touchedBytes = 0;
    // The lock limit the process had before the first set-up.
    bool haveOriginalLimit = false;
    Platform::LockLimit originalLimit;
};

// Built at compile time and with nothing to destroy, so that buffers held by
// static objects can be freed whatever the order in which those objects go,
// and unloading the library leaves nothing behind.
constinit State gState;

State& TheState()
{
    return gState;
}

// Raises the process's lock limit to at least the wanted bytes, never below
// what the process had; past the hard limit only a privileged process gets
// more, and the others keep the most they may have.
void ApplyLockLimit(State& state, uint64_t wanted) noexcept
{
    if (!state.haveOriginalLimit)
        return;
    const std::optional<Platform::LockLimit> current = Platform::GetLockLimit();
    if (!current)
        return;
    const uint64_t soft = std::max(state.originalLimit.Soft, wanted);
    if (soft <= current->Hard) {
        if (current->Soft != soft)
            Platform::SetLockLimit({soft, current->Hard});
        return;
    }
    if (!Platform::SetLockLimit({soft, soft}) && current->Soft != current->Hard)
        Platform::SetLockLimit({current->Hard, current->Hard});
}

uint64_t WorkingSetFigure(const State& state, uint64_t base) noexcept
{
    return state.references == 0 ? 0 : base + state.allocatedBytes;
}

} // namespace

void LockedMemory::Init()
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.references++ != 0)
        return;
    const std::optional<Platform::LockLimit> limit = Platform::GetLockLimit();
    state.haveOriginalLimit = limit.has_value();
    if (limit)
        state.originalLimit = *limit;
    ApplyLockLimit(state, WorkingSetFigure(state, kBaseWorkingSetMinimum));
}

void LockedMemory::Shutdown() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.references == 0 || --state.references != 0)
        return;
    if (state.haveOriginalLimit)
        Platform::SetLockLimit(state.originalLimit);
    state.haveOriginalLimit = false;
}

size_t LockedMemory::GetPageSize() noexcept
{
    return Platform::GetPageSize();
}

size_t LockedMemory::RoundToPages(size_t n) noexcept
{
    const size_t pageSize = GetPageSize();
    const size_t remainder = n % pageSize;
    if (remainder == 0)
        return n;
    const size_t pad = pageSize - remainder;
    return n > SIZE_MAX - pad ? 0 : n + pad;
}

void* LockedMemory::Allocate(size_t n)
{
    if (n == 0)
        return nullptr;
    const size_t size = RoundToPages(n);
    if (size == 0)
        ThrowOutOfMemory();

    State& state = TheState();
    void* memory = nullptr;
    {
        std::lock_guard lock(state.mutex);
        memory = Platform::MapPages(size);
        if (memory == nullptr)
            ThrowOutOfMemory();
        state.allocatedBytes += size;
        if (state.references != 0)
            ApplyLockLimit(state, WorkingSetFigure(state, kBaseWorkingSetMinimum));
        // Unlocked but resident memory still streams; only paging could slow it.
        if (!Platform::LockPages(memory, size))
            ++state.lockRefusals;
        state.touchedBytes += size;
    }
    // Locked pages can still be backed lazily beneath the system (a virtual
    // machine's memory), so that each one faults on its first write: write
    // every page now, outside the lock, rather than during the first frame.
    Platform::TouchPages(memory, size);
    return memory;
}

void LockedMemory::Free(void* memory, size_t n) noexcept
{
    if (memory == nullptr || n == 0)
        return;
    const size_t size = RoundToPages(n);
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    Platform::UnmapPages(memory, size);
    state.allocatedBytes -= std::min<uint64_t>(size, state.allocatedBytes);
}

uint64_t LockedMemory::GetWorkingSetMinimum() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return WorkingSetFigure(state, kBaseWorkingSetMinimum);
}

uint64_t LockedMemory::GetWorkingSetMaximum() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return WorkingSetFigure(state, kBaseWorkingSetMaximum);
}

uint64_t LockedMemory::GetAllocatedBytes() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.allocatedBytes;
}

uint64_t LockedMemory::GetLockRefusals() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.lockRefusals;
}

uint64_t LockedMemory::GetTouchedBytes() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.touchedBytes;
}

uint32_t LockedMemory::GetReferenceCount() noexcept
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.references;
}

} // namespace CVynUSB3
