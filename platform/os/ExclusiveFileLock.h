#pragma once

#include <memory>
#include <string_view>

namespace CVynUSB3::Platform {

// A lock that marks an object as taken across processes: an exclusive
// open-file-description lock on a file of the private directory, named as
// the named mutexes name theirs. It belongs to this object, not to a thread:
// any thread may drop it, and two objects of one name exclude each other
// also inside one process. Destroying the object drops it; the kernel drops
// it when the process dies. A child made by fork() inherits nothing of it:
// the parent's lock ends when the parent drops it, whatever its children do.
class ExclusiveFileLock {
public:
    // Takes the lock without waiting. Null when it cannot be had: `error` is
    // 0 when someone else holds it, else an errno value.
    static std::unique_ptr<ExclusiveFileLock> TryTake(std::string_view name, int& error);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    struct Held;

private:
    explicit ExclusiveFileLock(std::unique_ptr<Held> held) noexcept;
    std::unique_ptr<Held> held_;
};

} // namespace CVynUSB3::Platform
