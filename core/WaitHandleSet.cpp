/*
 * Keeps up to kMaxSize platform events in one array and waits on any or all of them at once.
 * Create builds the whole set before storing it. Resize discards the old set before it builds a
 * new one.
 */
#include "core/WaitHandleSet.h"

#include "core/SystemError.h"
#include "core/WaitHandle.h"
#include "platform/os/Waitable.h"

#include <array>

namespace CVynUSB3 {

WaitHandleSet::WaitHandleSet(size_t count)
{
    Create(count);
}

WaitHandleSet::~WaitHandleSet()
{
    Close();
}

void WaitHandleSet::Create(size_t count)
{
    if (count > kMaxSize)
        throw ArgumentOutOfRangeException(L"Size");
    // Built in a local array first, so a failed allocation leaves events_ as it was.
    Array<std::unique_ptr<Platform::WaitableEvent>> events(count);
    for (auto& event : events)
        event = MakeKernelObject<Platform::WaitableEvent>(true, false);
    events_ = std::move(events);
}

void WaitHandleSet::Set(size_t index)
{
    if (index >= GetCount())
        throw ArgumentOutOfRangeException(L"Index");
    events_[index]->Set();
}

bool WaitHandleSet::WaitAny(size_t& index, uint32_t ms)
{
    if (GetCount() == 0)
        return false;
    // The count never exceeds kMaxSize here, because Create checked it, so the fixed array always
    // has room.
    std::array<Platform::Waitable*, kMaxSize> objects{};
    for (size_t i = 0; i < GetCount(); ++i)
        objects[i] = events_[i].get();
    const Platform::WaitAnyResult result = Platform::WaitAny(std::span(objects.data(), GetCount()), ms);
    switch (result.status) {
    case Platform::WaitStatus::Signalled:
        index = result.index;
        return true;
    case Platform::WaitStatus::TimedOut:
        return false;
    case Platform::WaitStatus::Failed:
        break;
    }
    throw SystemErrorException(result.error, L"Error waiting on handle");
}

bool WaitHandleSet::WaitAll(uint32_t ms)
{
    // One bit per event still to be seen, so for three events the mask starts at 0b111.
    uint32_t unseen = (1u << GetCount()) - 1;
    while (unseen != 0) {
        size_t index = 0;
        // Each WaitAny gets the full ms, so the total wait can exceed ms.
        if (!WaitAny(index, ms))
            return false;
        unseen &= ~(1u << index);
    }
    return true;
}

void WaitHandleSet::ResetAll()
{
    for (size_t i = 0; i < GetCount(); ++i)
        events_[i]->Reset();
}

void WaitHandleSet::Resize(size_t count)
{
    // If Create then throws, the set is left empty rather than at its old size.
    Close();
    Create(count);
}

void WaitHandleSet::Close() noexcept
{
    events_ = Array<std::unique_ptr<Platform::WaitableEvent>>();
}

} // namespace CVynUSB3
