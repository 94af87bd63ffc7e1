#pragma once

// Prints, after the usual table, the time of each "<case>/ours" benchmark
// divided by that of its "<case>/peer": above 1 means slower than the peer.
// With --benchmark_repetitions the medians are divided.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace VynBench {

// The C library's memcpy, called through a pointer the compiler cannot see
// through: a peer that copies with it runs the library's own code, not a
// copy the compiler inlined for the sizes it happened to know.
inline void* (*volatile LibraryMemcpy)(void*, const void*, size_t) = ::memcpy;

// Comparisons that this build cannot make because their peer library was
// not found: each program notes them and prints them after its ratios, so a
// figure of ours never stands without saying that its peer is missing.
inline std::vector<std::pair<std::string, std::string>>& MissingPeers()
{
    static std::vector<std::pair<std::string, std::string>> missing;
    return missing;
}

inline void NoteMissingPeer(const std::string& peer, const std::string& comparisons)
{
    MissingPeers().emplace_back(peer, comparisons);
}

inline void PrintMissingPeers()
{
    for (const auto& [peer, comparisons] : MissingPeers())
        std::printf("peer %s not installed: no ratio for %s\n", peer.c_str(), comparisons.c_str());
}

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the medians are compared (the
            // machine may be shared); otherwise the single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration || run.iterations == 0) && !median)
                continue;
            if (run.error_occurred)
                continue;
            // The name given to the benchmark, without the decorations
            // (arguments, "real_time") that the library appends.
            const std::string name = run.run_name.function_name;
            const double perIteration = run.GetAdjustedRealTime();
            const auto slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const std::string kind = name.substr(slash + 1);
            const std::string key = name.substr(0, slash);
            if ((kind == "ours" || kind == "peer") && (median || !medians_.count(key + "/" + kind)))
                times_[key][kind] = perIteration;
            if (median)
                medians_.insert(key + "/" + kind);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %12s %12s %8s\n", "case", "ours", "peer", "ratio");
        for (const auto& [name, kinds] : times_) {
            const auto ours = kinds.find("ours");
            const auto peer = kinds.find("peer");
            if (ours != kinds.end() && peer == kinds.end())
                std::printf("%-40s %12.1f %12s %8s\n", name.c_str(), ours->second, "no peer", "-");
            if (ours == kinds.end() || peer == kinds.end() || peer->second <= 0)
                continue;
            std::printf("%-40s %12.1f %12.1f %8.2f\n", name.c_str(), ours->second, peer->second,
                        ours->second / peer->second);
        }
        PrintMissingPeers();
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::set<std::string> medians_;
};

} // namespace VynBench

// A main that reports ratios; use instead of BENCHMARK_MAIN().
#define VYN_BENCHMARK_MAIN_WITH_RATIOS()                                                                              \
    int main(int argc, char** argv)                                                                                   \
    {                                                                                                                 \
        benchmark::Initialize(&argc, argv);                                                                           \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                       \
            return 1;                                                                                                 \
        /* glibc skips the bus lock of its mutexes while a process has never */                                       \
        /* had a second thread; the SDK always has them, so measure that way. */                                       \
        std::thread([] {}).join();                                                                                    \
        VynBench::PeerRatioReporter reporter;                                                                         \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                                 \
        benchmark::Shutdown();                                                                                        \
        return 0;                                                                                                     \
    }
