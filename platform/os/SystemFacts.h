#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace CVynUSB3::Platform {

// Facts about the computer, read from sysfs and procfs below a root
// directory: "/" on a running system; tests pass a directory that mirrors the
// layout.
inline constexpr const char* kSystemRoot = "/";

// The distinct physical cores among the online CPUs: hardware threads that
// share a core count once. Nothing when no online CPU can be found.
std::optional<unsigned> CountOnlineCores(const std::filesystem::path& root);

// The "cpu cores" figure of the first processor in /proc/cpuinfo (the cores
// of one package), when present.
std::optional<unsigned> ReadCpuInfoCores(const std::filesystem::path& root);

// A field of the firmware's system table (/sys/class/dmi/id/<name>, such as
// "sys_vendor"), without its line end; nothing when it cannot be read.
std::optional<std::string> ReadDmiField(const std::filesystem::path& root, const std::string& name);

} // namespace CVynUSB3::Platform
