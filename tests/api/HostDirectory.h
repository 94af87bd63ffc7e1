/*
 * Makes a unique directory under the system temporary directory for one test's files and removes
 * it, contents included, on destruction; File names paths inside it and Contents reads one back
 * whole.
 */
#pragma once

// A fresh directory for a host test's files, removed with them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace VynHostTest {

class Directory {
public:
    Directory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vynhost-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so pattern then names the new directory;
        // if it fails, path_ stays empty and File yields the bare name.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string Contents(const std::string& file)
{
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace VynHostTest
