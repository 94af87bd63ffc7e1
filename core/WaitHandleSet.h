#pragma once

#include "core/Array.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3 {

namespace Platform {
class WaitableEvent;
}

// Up to eight auto-reset events waited on together.
class WaitHandleSet {
public:
    static constexpr size_t kMaxSize = 8;

    // More than eight raises an out-of-range error naming "Size".
    explicit WaitHandleSet(size_t count);
    WaitHandleSet(const WaitHandleSet&) = delete;
    WaitHandleSet& operator=(const WaitHandleSet&) = delete;
    ~WaitHandleSet();

    size_t GetCount() const noexcept { return events_.Count(); }
    // An index not below the count raises an out-of-range error naming "Index".
    void Set(size_t index);
    // True with the index of a set event, which is consumed (the lowest index
    // when several are set); false on time-out or with no events.
    bool WaitAny(size_t& index, uint32_t ms);
    // True once every event has been seen; each wait for the next one has the
    // full time-out. True at once with no events.
    bool WaitAll(uint32_t ms);
    void ResetAll();
    void Resize(size_t count);
    void Close() noexcept;

private:
    void Create(size_t count);

    Array<std::unique_ptr<Platform::WaitableEvent>> events_;
};

} // namespace CVynUSB3
