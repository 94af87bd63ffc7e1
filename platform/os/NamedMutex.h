#pragma once

#include "platform/os/KernelObject.h"

#include <memory>
#include <string_view>

namespace CVynUSB3::Platform {

// A mutex shared between processes under a name. Inside a process every
// object of one name shares one recursive mutex; between processes an
// open-file-description lock on a file in the private directory excludes the
// others. The kernel drops that lock when the holding process dies, so a dead
// holder simply frees the mutex. A child made by fork() is another process:
// its inherited objects hold nothing, and its first take opens the lock file
// anew, so it excludes the parent like any other process.
class NamedMutex final : public MutexObject {
public:
    // Opens the mutex of that name (UTF-8). Returns null with error set (an
    // errno value) when the private directory or the lock file cannot be opened.
    static std::unique_ptr<NamedMutex> Open(std::string_view name, int& error);
    ~NamedMutex() override;

    // A timed wait polls the file lock until the time-out; time-out 0 is a
    // single try; kInfiniteWaitMs blocks in the kernel.
    WaitStatus Wait(uint32_t ms, int& error) override;
    // Releases one take; EPERM when the caller does not own it.
    int Release() noexcept override;

    struct Shared;

private:
    explicit NamedMutex(std::shared_ptr<Shared> shared) noexcept;
    std::shared_ptr<Shared> shared_;
};

} // namespace CVynUSB3::Platform
