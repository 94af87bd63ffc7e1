// Built as a host is, against the installed package only.
#include <VynUSB3/Version.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? resolved : "";
}

// The real file of the shared library this process loaded.
std::string LoadedLibraryFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&VynUSB3::GetLibraryVersion), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return RealPath(info.dli_fname);
}

} // namespace

// The package's version (from its CMake package or its pkg-config file) is
// the one the library reports.
TEST(InstalledHost, PackageVersionIsTheLibraryVersion)
{
    EXPECT_EQ(VynUSB3::GetLibraryVersion(), VYN_INSTALLED_VERSION);
}

// The host loaded the installed library, not the one of a build tree or of
// the system, and that file is named with the library's version.
TEST(InstalledHost, LoadsTheInstalledLibrary)
{
    const std::string loaded = LoadedLibraryFile();
    const std::string prefix = RealPath(VYN_INSTALLED_PREFIX) + "/";
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.rfind(prefix, 0), 0U) << loaded << " is not under " << prefix;
    const std::string name = loaded.substr(loaded.rfind('/') + 1);
    EXPECT_EQ(name, "libvynusb3.so." + VynUSB3::GetLibraryVersion());
}
