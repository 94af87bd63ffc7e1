#pragma once

// The threads of the test process, by the names the kernel keeps for them
// (15 characters at most).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VynTestSupport {

inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// Threads whose name begins with the prefix.
inline size_t ThreadsNamedLike(const std::string& prefix)
{
    const std::vector<std::string> names = ThreadNames();
    return static_cast<size_t>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }));
}

} // namespace VynTestSupport
