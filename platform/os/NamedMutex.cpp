#include "platform/os/NamedMutex.h"

#include "platform/os/Clock.h"
#include "platform/os/PrivateDirectory.h"
#include "platform/os/RecursiveMutex.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace CVynUSB3::Platform {

// One per name and process: the in-process side and the lock file.
struct NamedMutex::Shared {
    RecursiveMutex local;
    int fd = -1;
    pid_t process = 0;

    ~Shared()
    {
        // A copy inherited through fork belongs to the parent's lock: leave it.
        if (fd >= 0 && process == getpid())
            close(fd);
    }
};

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<NamedMutex::Shared>> byPath;
};

// Never destroyed: detached threads may still release named mutexes while
// the process exits.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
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
    const int directory = OpenPrivateDirectory();
    if (directory < 0) {
        error = errno;
        return nullptr;
    }
    const std::string fileName = ObjectFileName(name);
    const std::string key = PrivateDirectoryPath() + "/" + fileName;

    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    std::shared_ptr<Shared> shared = registry.byPath[key].lock();
    if (!shared || shared->process != getpid()) {
        const int fd = OpenPrivateFile(directory, fileName, error);
        close(directory);
        if (fd < 0)
            return nullptr;
        shared = std::make_shared<Shared>();
        shared->fd = fd;
        shared->process = getpid();
        registry.byPath[key] = shared;
    } else {
        close(directory);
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
    // what is left of the time-out.
    const int fileError = TakeFileLock(shared_->fd, deadline);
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
