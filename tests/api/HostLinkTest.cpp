// Built as a host is: only the public headers, linked to libvynusb3.so.
#include "VynUSB3/Version.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The real file of the shared library this process loaded.
std::string LoadedLibraryFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&VynUSB3::GetLibraryVersion), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : "";
}

} // namespace

// The version a host reads is the four-number project version, and the
// library file it loaded is named with the same version.
TEST(HostLink, VersionIsTheProjectVersionAndNamesTheLibraryFile)
{
    EXPECT_EQ(VynUSB3::GetLibraryVersion(), "2.5.48.0");
    const std::string file = LoadedLibraryFile();
    ASSERT_FALSE(file.empty()) << "the version function is not in a loaded library";
    const std::string suffix = "/libvynusb3.so." + VynUSB3::GetLibraryVersion();
    ASSERT_GE(file.size(), suffix.size()) << file;
    EXPECT_EQ(file.substr(file.size() - suffix.size()), suffix) << file;
}
