#pragma once

// Helpers for tests that check written files: reading them back, temporary
// folders, and running the independent readers (tiffinfo, ffprobe, Pillow,
// ImageMagick) as subprocesses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace FileCheck {

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);

inline uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
           uint32_t{bytes.at(at + 3)} << 24;
}
inline std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t n)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), n);
}

// A folder of its own under $TMPDIR (or /tmp), removed with what it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The full path of an executable found on PATH.
std::optional<std::string> FindTool(const std::string& name);
// Runs argv[0] (a path) with the arguments, no shell; stdin is /dev/null.
RunResult Run(const std::vector<std::string>& argv);

// A Python interpreter that can import PIL, if any.
std::optional<std::string> FindPythonWithPillow();
// ImageMagick's convert (not a stand-in of the same name), if any.
std::optional<std::string> FindImageMagick();

} // namespace FileCheck

// Skips the current test, naming the package that brings the missing reader.
#define SKIP_WITHOUT(tool, package)                                                                          \
    if (!(tool))                                                                                             \
    GTEST_SKIP() << "independent reader missing: install " package " (scripts/install-deps.sh lists it)"
