/*
 * Builds a translation unit that includes every public header, then runs it through an external
 * compiler's preprocessor in a child process. HeadersSource walks the include root and turns each
 * kept header into one sorted #include line. PreprocessHeaders sends that text to the child's
 * standard input through one pipe and collects its standard output through another. It then reaps
 * the child and throws unless the whole source was written and the child exited with status zero.
 */
#include "Preprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ApiReference {

namespace {

std::string HeadersSource(const std::string& includeRoot)
{
    const std::filesystem::path root(includeRoot);
    std::vector<std::string> headers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "VynUSB3")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".h")
            continue;
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        // rfind at position 0 is a prefix test, so every path under VynUSB3/lists/ is skipped.
        if (relative.rfind("VynUSB3/lists/", 0) != 0)
            headers.push_back(relative);
    }
    if (headers.empty())
        throw std::runtime_error("no public header under " + includeRoot);
    // Sorting makes the include order independent of the order the directory iterator returns
    // entries.
    std::sort(headers.begin(), headers.end());
    std::string source;
    for (const std::string& header : headers)
        source += "#include \"" + header + "\"\n";
    return source;
}

void CloseBoth(int (&pipe)[2])
{
    close(pipe[0]);
    close(pipe[1]);
}

} // namespace

std::string PreprocessHeaders(const std::string& cxx, const std::string& includeRoot)
{
    const std::string source = HeadersSource(includeRoot);
    int input[2];
    int output[2];
    if (pipe(input) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (pipe(output) != 0) {
        CloseBoth(input);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t child = fork();
    if (child < 0) {
        CloseBoth(input);
        CloseBoth(output);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        // The child's pipe ends become its stdin and stdout; all four originals are then closed,
        // so no stray copy of the write end keeps the preprocessor's input from reaching end of
        // file.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        CloseBoth(input);
        CloseBoth(output);
        const std::string include = "-I" + includeRoot;
        // -E stops after preprocessing, -C keeps comments, and "-x c++ -" reads C++ source from
        // standard input.
        std::vector<const char*> arguments{cxx.c_str(), "-std=c++20", "-E", "-C", include.c_str(), "-x", "c++", "-",
                                           nullptr};
        execvp(arguments[0], const_cast<char* const*>(arguments.data()));
        // Status 127 reports a failed exec; _exit skips the parent's flushes and atexit handlers
        // that the forked child still holds.
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    // The source is small: the pipe takes it whole before the output is read.
    const bool written = write(input[1], source.data(), source.size()) == static_cast<ssize_t>(source.size());
    // Closing the write end gives the preprocessor end of input.
    close(input[1]);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        // An interrupted read is retried; zero (end of file) or any other error ends the loop.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the preprocessor (" + cxx + ") failed on the headers under " + includeRoot);
    return text;
}

} // namespace ApiReference
