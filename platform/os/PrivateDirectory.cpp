/*
 * Finds, creates and checks the per-user directory that holds lock files, and turns object names
 * into file names inside it. A caller opens the directory with OpenPrivateDirectory, builds a name
 * with ObjectFileName, then opens the file with OpenPrivateFile through openat on that descriptor,
 * so the file lands in the directory that passed the checks even if its path is later replaced.
 */
#include "platform/os/PrivateDirectory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CVynUSB3::Platform {
namespace {

// Leaves room for the suffix and keeps clear of NAME_MAX (255).
constexpr size_t kMaxEscapedLength = 200;
// An escaped name over 200 bytes keeps 160 bytes plus "~" and 16 hex digits, then ".lock": 160 +
// 17 + 5 = 182 bytes.
constexpr size_t kKeptPrefixLength = 160;

bool IsPlainByte(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

uint64_t Fnv1a64(std::string_view bytes) noexcept
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

std::string PrivateDirectoryPath()
{
    // Only our own variable: a desktop session's runtime directory differs from
    // a service's, and both must meet on the same locks.
    const char* root = std::getenv(kRuntimeDirectoryVariable);
    if (root != nullptr && root[0] == '/')
        return std::string(root) + "/vynusb3";
    return "/tmp/vynusb3-" + std::to_string(geteuid());
}

int OpenPrivateDirectory()
{
    return OpenPrivateDirectory(PrivateDirectoryPath());
}

int OpenPrivateDirectory(const std::string& path)
{
    // An existing directory is accepted here and checked below through its descriptor, so one made
    // earlier by another process of the user is reused.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    // O_NOFOLLOW makes open fail when the last component is a symbolic link, so a link placed at
    // the path is refused rather than followed.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // close may overwrite errno, so fstat's error is saved and put back for the caller.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    // Any bit in 077 gives group or others some access: mode 0755 fails with EACCES, 0700 passes.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

std::string ObjectFileName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size() + 8);
    // Each byte outside the plain set becomes three characters, so "a b" turns into "a%20b".
    for (unsigned char c : name) {
        if (IsPlainByte(c)) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    if (escaped.size() > kMaxEscapedLength) {
        char hash[24];
        // The hash covers the whole original name, so two long names with the same first 160
        // escaped bytes still differ unless their hashes collide.
        std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
        escaped.resize(kKeptPrefixLength);
        escaped += hash;
    }
    return escaped + ".lock";
}

int OpenPrivateFile(int directory, const std::string& fileName, int& error)
{
    // The 0600 mode (less the umask) applies only when the file is created; an existing file keeps
    // its mode.
    const int fd = openat(directory, fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    // A directory, FIFO or device already sitting at that name is refused here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = EACCES;
        return -1;
    }
    error = 0;
    return fd;
}

} // namespace CVynUSB3::Platform
