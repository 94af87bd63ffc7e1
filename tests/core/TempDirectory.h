/*
 * Gives a test a private scratch directory, made unique by mkdtemp under the system temporary path
 * and removed with all its contents on destruction. Helpers build paths inside it and write or
 * read whole files as raw bytes. Copying is deleted, so one object alone removes its directory.
 */
#pragma once

#include "core/Utf8.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyntest-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern lives in a mutable string
        // that then holds the created name.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDirectory()
    {
        // The error_code overload, so a removal that does not succeed throws nothing from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::filesystem::path Path(const std::string& name) const { return path_ / name; }
    std::wstring WidePath(const std::string& name) const { return CVynUSB3::Utf8::Decode(Path(name).string()); }
    const std::filesystem::path& Root() const { return path_; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // Creates any parent directories the name contains, so nested names such as "sub/file" can
        // be written.
        std::filesystem::create_directories(Path(name).parent_path());
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};
