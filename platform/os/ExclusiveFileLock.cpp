#include "platform/os/ExclusiveFileLock.h"

#include "platform/os/PrivateDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

// The descriptor of one lock, linked into the list of every lock held.
struct ExclusiveFileLock::Held {
    int fd = -1;
    Held* previous = nullptr;
    Held* next = nullptr;
};

namespace {

// Every lock of the process, so that a forked child can let go of its copies.
// A descriptor is opened, and closed, only under this lock, and fork() takes
// it too: a child never inherits a descriptor missing from the list.
struct Holders {
    std::mutex lock;
    ExclusiveFileLock::Held* first = nullptr;
};

Holders* theHolders = nullptr;

void LockHoldersForFork() noexcept
{
    theHolders->lock.lock();
}

void UnlockHoldersInParent() noexcept
{
    theHolders->lock.unlock();
}

// The child shares the parent's open file descriptions: its copies would
// keep the parent's locks alive after the parent lets go.
void ForgetHoldersInChild() noexcept
{
    for (ExclusiveFileLock::Held* held = theHolders->first; held != nullptr; held = held->next) {
        if (held->fd >= 0)
            close(held->fd);
        held->fd = -1;
    }
    theHolders->lock.unlock();
}

// Never destroyed: a lock may be dropped while the process exits.
Holders& TheHolders()
{
    static Holders* holders = [] {
        theHolders = new Holders;
        pthread_atfork(LockHoldersForFork, UnlockHoldersInParent, ForgetHoldersInChild);
        return theHolders;
    }();
    return *holders;
}

// Opens the file of `name` and takes its lock without waiting: the
// descriptor, or -1 with `error` 0 (someone else holds it) or an errno value.
int OpenAndLock(std::string_view name, int& error)
{
    const int directory = OpenPrivateDirectory();
    if (directory < 0) {
        error = errno;
        return -1;
    }
    const int fd = OpenPrivateFile(directory, ObjectFileName(name), error);
    close(directory);
    if (fd < 0)
        return -1;

    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET; // the whole file
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &request);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = (errno == EAGAIN || errno == EACCES) ? 0 : errno;
        close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

} // namespace

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryTake(std::string_view name, int& error)
{
    std::unique_ptr<Held> held(new (std::nothrow) Held);
    std::unique_ptr<ExclusiveFileLock> lock;
    if (held != nullptr)
        lock.reset(new (std::nothrow) ExclusiveFileLock(std::move(held)));
    if (lock == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    Holders& holders = TheHolders();
    std::lock_guard guard(holders.lock);
    Held& mine = *lock->held_;
    mine.fd = OpenAndLock(name, error);
    if (mine.fd < 0)
        return nullptr;
    mine.next = holders.first;
    if (holders.first != nullptr)
        holders.first->previous = &mine;
    holders.first = &mine;
    return lock;
}

ExclusiveFileLock::ExclusiveFileLock(std::unique_ptr<Held> held) noexcept : held_(std::move(held)) {}

ExclusiveFileLock::~ExclusiveFileLock()
{
    Holders& holders = TheHolders();
    std::lock_guard guard(holders.lock);
    if (held_->previous != nullptr)
        held_->previous->next = held_->next;
    else if (holders.first == held_.get())
        holders.first = held_->next;
    if (held_->next != nullptr)
        held_->next->previous = held_->previous;
    if (held_->fd >= 0) {
        // Unlocked first: a child forked a moment ago may still hold a copy
        // of the descriptor, which would keep the description and its lock.
        struct flock request {};
        request.l_type = F_UNLCK;
        request.l_whence = SEEK_SET;
        fcntl(held_->fd, F_OFD_SETLK, &request);
        close(held_->fd);
    }
}

} // namespace CVynUSB3::Platform
