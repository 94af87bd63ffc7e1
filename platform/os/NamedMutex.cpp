#include "platform/os/NamedMutex.h"

#include "platform/os/Clock.h"
#include "platform/os/PrivateDirectory.h"
#include "platform/os/RecursiveMutex.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace CVynUSB3::Platform {

// One per name and process: the in-process side and the lock file.
struct NamedMutex::Shared {
    RecursiveMutex local;
    // Where the lock file is, to reopen it in a forked child.
    std::string directory;
    std::string fileName;
    // The lock file; -1 until (re)opened. Opened and closed only under the
    // registry lock (so no fork copies it half-made); used by the owner of
    // `local`.
    int fd = -1;

    ~Shared()
    {
        if (fd >= 0)
            close(fd);
    }

    // In a forked child: the parent's description of the lock file must not
    // be used (a lock through it would be the parent's own) nor kept (it
    // would keep the parent's lock alive), and nothing here is held.
    void ForgetInForkedChild() noexcept
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        local.ResetInForkedChild();
    }
};

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<NamedMutex::Shared>> byPath;
};

Registry* theRegistry = nullptr;

// No thread holds the registry lock across a fork, so the child can use it
// and finds every lock file descriptor in the registry.
void LockRegistryForFork() noexcept
{
    theRegistry->lock.lock();
}

void UnlockRegistryInParent() noexcept
{
    theRegistry->lock.unlock();
}

void ForgetHoldsInChild() noexcept
{
    for (auto& [path, weak] : theRegistry->byPath)
        if (const std::shared_ptr<NamedMutex::Shared> shared = weak.lock())
            shared->ForgetInForkedChild();
    theRegistry->lock.unlock();
}

// Never destroyed: detached threads may still release named mutexes while
// the process exits.
Registry& TheRegistry()
{
    static Registry* registry = [] {
        theRegistry = new Registry;
        pthread_atfork(LockRegistryForFork, UnlockRegistryInParent, ForgetHoldsInChild);
        return theRegistry;
    }();
    return *registry;
}

// Opens the lock file of a Shared; called under the registry lock. 0 or an
// errno value.
int OpenLockFile(NamedMutex::Shared& shared)
{
    const int directory = OpenPrivateDirectory(shared.directory);
    if (directory < 0)
        return errno;
    int error = 0;
    shared.fd = OpenPrivateFile(directory, shared.fileName, error);
    close(directory);
    return error;
}

int FileLock(int fd, short type, bool wait) noexcept
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0; // the whole file
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

bool IsBusy(int error) noexcept
{
    return error == EAGAIN || error == EACCES;
}

// Takes the file lock before the deadline (at least one try); 0, ETIMEDOUT
// or another errno.
int TakeFileLock(int fd, const Deadline& deadline) noexcept
{
    if (deadline.IsInfinite())
        return FileLock(fd, F_WRLCK, true);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int error = FileLock(fd, F_WRLCK, false);
        if (!IsBusy(error))
            return error;
        const auto left = deadline.RemainingAtMost(pause);
        if (left.count() == 0)
            return ETIMEDOUT;
        std::this_thread::sleep_for(left);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name, int& error)
{
    std::string directory = PrivateDirectoryPath();
    std::string fileName = ObjectFileName(name);
    const std::string key = directory + "/" + fileName;

    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    std::shared_ptr<Shared> shared = registry.byPath[key].lock();
    if (!shared) {
        shared = std::make_shared<Shared>();
        shared->directory = std::move(directory);
        shared->fileName = std::move(fileName);
        error = OpenLockFile(*shared);
        if (error != 0)
            return nullptr;
        registry.byPath[key] = shared;
    }
    error = 0;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(shared)));
}

NamedMutex::NamedMutex(std::shared_ptr<Shared> shared) noexcept : shared_(std::move(shared)) {}

NamedMutex::~NamedMutex()
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    // Drop the last reference under the registry lock so that a concurrent
    // Open never finds a half-destroyed entry; forget expired names.
    shared_.reset();
    std::erase_if(registry.byPath, [](const auto& entry) { return entry.second.expired(); });
}

WaitStatus NamedMutex::Wait(uint32_t ms, int& error)
{
    const Deadline deadline(ms);
    const WaitStatus local = shared_->local.Wait(ms, error);
    if (local != WaitStatus::Signalled || shared_->local.GetDepth() > 1)
        return local;

    // First take by this thread: also exclude the other processes, within
    // what is left of the time-out. A forked child first opens the file
    // again, as a description of its own.
    int fileError = 0;
    if (shared_->fd < 0) {
        std::lock_guard guard(TheRegistry().lock);
        fileError = OpenLockFile(*shared_);
    }
    if (fileError == 0)
        fileError = TakeFileLock(shared_->fd, deadline);
    if (fileError == 0)
        return WaitStatus::Signalled;
    shared_->local.Release();
    if (fileError == ETIMEDOUT)
        return WaitStatus::TimedOut;
    error = fileError;
    return WaitStatus::Failed;
}

int NamedMutex::Release() noexcept
{
    if (!shared_->local.IsOwnedByCaller())
        return EPERM;
    if (shared_->local.GetDepth() == 1) {
        const int error = FileLock(shared_->fd, F_UNLCK, false);
        if (error != 0)
            return error;
    }
    return shared_->local.Release();
}

} // namespace CVynUSB3::Platform
