#pragma once

#include <string>
#include <string_view>

namespace CVynUSB3::Platform {

// Names a directory whose "vynusb3" subdirectory replaces the per-user one:
// for test runs that must meet only each other, and for deployments that keep
// their locks elsewhere. Every process that must exclude the others needs the
// same value (or none).
inline constexpr const char* kRuntimeDirectoryVariable = "VYNUSB3_RUNTIME_DIR";

// The per-user directory that holds the files behind named cross-process
// objects: /tmp/vynusb3-<euid>, chosen from the user id alone so that every
// process of the user finds it whatever its environment (a desktop program, a
// service, a cron job), or $VYNUSB3_RUNTIME_DIR/vynusb3 when that variable
// names an absolute path. Created with mode 0700 when missing; an existing one
// is only used when it is a real directory owned by the effective user with
// no access for anyone else.
std::string PrivateDirectoryPath();

// Opens (creating it if needed) and checks the private directory; returns a
// directory descriptor (O_CLOEXEC) or -1 with errno set (EACCES when the
// directory belongs to someone else or is open to others).
int OpenPrivateDirectory();
// The same for a path PrivateDirectoryPath() gave earlier, so that an object
// reopens its file where it first found it.
int OpenPrivateDirectory(const std::string& path);

// A file name for an object name (UTF-8; it comes from camera strings): every
// byte outside [A-Za-z0-9._-] becomes %XX, the result ends in ".lock", and a
// long name is cut and given a hash of the whole name so it fits a file name.
std::string ObjectFileName(std::string_view name);

// Opens (creating it 0600) the regular file `fileName` in the open private
// directory, never through a link. Returns the descriptor, or -1 with `error`
// set (EACCES for anything that is not a regular file).
int OpenPrivateFile(int directory, const std::string& fileName, int& error);

} // namespace CVynUSB3::Platform
