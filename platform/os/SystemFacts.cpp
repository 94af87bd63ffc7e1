#include "platform/os/SystemFacts.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace CVynUSB3::Platform {
namespace {

namespace fs = std::filesystem;

// Longer than any CPU list or topology value the kernel writes.
constexpr size_t kMaxSmallFileBytes = 64 * 1024;

// No more CPUs than the kernel numbers.
constexpr size_t kMaxCpus = 65536;

std::optional<std::string> ReadSmallFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Read as it comes: these files are mostly a few bytes, and many.
    std::string text;
    char chunk[512];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
        if (text.size() > kMaxSmallFileBytes)
            return std::nullopt;
    }
    if (file.bad())
        return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<unsigned> ToUnsigned(std::string_view text)
{
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A kernel CPU list such as "0-3,8,10-11".
std::optional<std::vector<unsigned>> ParseCpuList(std::string_view list)
{
    std::vector<unsigned> cpus;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view range = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t dash = range.find('-');
        const auto first = ToUnsigned(range.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ToUnsigned(range.substr(dash + 1));
        if (!first || !last || *last < *first || *last - *first >= kMaxCpus - cpus.size())
            return std::nullopt;
        // Counted in 64 bits: a range that ends at the largest number must end.
        for (uint64_t cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(static_cast<unsigned>(cpu));
    }
    return cpus;
}

std::vector<unsigned> OnlineCpus(const fs::path& cpuDirectory)
{
    if (const auto list = ReadSmallFile(cpuDirectory / "online")) {
        if (auto cpus = ParseCpuList(*list))
            return *cpus;
    }
    // Without the summary, every cpuN directory whose own "online" is not 0
    // (cpu0 often has none) is online.
    std::vector<unsigned> cpus;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(cpuDirectory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0)
            continue;
        const auto number = ToUnsigned(std::string_view(name).substr(3));
        if (!number)
            continue;
        const auto online = ReadSmallFile(entry.path() / "online");
        if (!online || *online != "0")
            cpus.push_back(*number);
    }
    return cpus;
}

// What identifies the core a CPU runs on: the set of hardware threads that
// share it, or else its package and core number, or else the CPU itself.
std::string CoreKey(const fs::path& cpuDirectory, unsigned cpu)
{
    const fs::path topology = cpuDirectory / ("cpu" + std::to_string(cpu)) / "topology";
    for (const char* shared : {"core_cpus_list", "thread_siblings_list"}) {
        if (const auto list = ReadSmallFile(topology / shared); list && !list->empty())
            return "threads " + *list;
    }
    const auto package = ReadSmallFile(topology / "physical_package_id");
    const auto core = ReadSmallFile(topology / "core_id");
    if (package && core)
        return "core " + *package + ":" + *core;
    return "cpu " + std::to_string(cpu);
}

} // namespace

std::optional<unsigned> CountOnlineCores(const fs::path& root)
{
    const fs::path cpuDirectory = root / "sys/devices/system/cpu";
    const std::vector<unsigned> cpus = OnlineCpus(cpuDirectory);
    if (cpus.empty())
        return std::nullopt;
    std::set<std::string> cores;
    for (unsigned cpu : cpus)
        cores.insert(CoreKey(cpuDirectory, cpu));
    return static_cast<unsigned>(cores.size());
}

std::optional<unsigned> ReadCpuInfoCores(const fs::path& root)
{
    std::ifstream file(root / "proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("cpu cores", 0) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return std::nullopt;
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
            value.remove_suffix(1);
        return ToUnsigned(value);
    }
    return std::nullopt;
}

std::optional<std::string> ReadDmiField(const fs::path& root, const std::string& name)
{
    return ReadSmallFile(root / "sys/class/dmi/id" / name);
}

} // namespace CVynUSB3::Platform
