/*
 * Provides the helpers that file tests share: whole-file reads and writes that record a gtest
 * failure instead of throwing, a private temporary folder, a PATH search, and a subprocess runner.
 * Run sends the child's stdout and stderr to files in its own TempDir and reads both back with
 * ReadFile once the child ends. The Python and ImageMagick probes build on FindTool and Run.
 */
#include "imaging/FileCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace FileCheck {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // ADD_FAILURE does not stop the test, so an unreadable path goes on to return an empty vector.
    if (!in)
        ADD_FAILURE() << "cannot read " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vyn-files-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; if it fails, path_ still gets the unfilled pattern.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry, as from a leading or doubled colon, stands for the current folder.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

RunResult Run(const std::vector<std::string>& argv)
{
    TempDir outputs;
    const std::string outPath = outputs.Path("stdout");
    const std::string errPath = outputs.Path("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads stdin sees end of file at once instead of waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must already be a path,
    // such as one that FindTool returns.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, as shells do; SIGKILL (9)
    // gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto slurp = [](const std::string& path) {
        const std::vector<uint8_t> bytes = ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

std::optional<std::string> FindPythonWithPillow()
{
    std::vector<std::string> candidates{"/usr/bin/python3"};
    if (auto onPath = FindTool("python3"))
        candidates.push_back(*onPath);
    for (const std::string& python : candidates)
        if (access(python.c_str(), X_OK) == 0 && Run({python, "-c", "import PIL.Image"}).exitCode == 0)
            return python;
    return std::nullopt;
}

std::optional<std::string> FindImageMagick()
{
    std::vector<std::string> candidates{"/usr/bin/convert"};
    if (auto onPath = FindTool("convert"))
        candidates.push_back(*onPath);
    for (const std::string& convert : candidates)
        if (access(convert.c_str(), X_OK) == 0 && Run({convert, "-version"}).out.find("ImageMagick") != std::string::npos)
            return convert;
    return std::nullopt;
}

} // namespace FileCheck
