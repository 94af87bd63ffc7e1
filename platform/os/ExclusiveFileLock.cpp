#include "platform/os/ExclusiveFileLock.h"

#include "platform/os/PrivateDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryTake(std::string_view name, int& error)
{
    const int directory = OpenPrivateDirectory();
    if (directory < 0) {
        error = errno;
        return nullptr;
    }
    const std::string fileName = ObjectFileName(name);
    const int fd = OpenPrivateFile(directory, fileName, error);
    close(directory);
    if (fd < 0)
        return nullptr;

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
        return nullptr;
    }
    error = 0;
    ExclusiveFileLock* lock = new (std::nothrow) ExclusiveFileLock(fd);
    if (lock == nullptr) {
        close(fd);
        error = ENOMEM;
    }
    return std::unique_ptr<ExclusiveFileLock>(lock);
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    close(fd_); // drops the lock of this open file description
}

} // namespace CVynUSB3::Platform
