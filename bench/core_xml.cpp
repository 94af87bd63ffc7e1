// Settings-file throughput on a calibration-sized element: 10 MB of hex text
// written and read, beside memcpy of the same bytes.

#include "core/XmlConvert.h"
#include "core/XmlFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace CVynUSB3::Xml;

namespace {

constexpr size_t kTextBytes = 10 * 1000 * 1000;

const XmlDocument& Document()
{
    static const XmlDocument document = [] {
        std::vector<uint8_t> bytes((kTextBytes + 1) / 3);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        XmlDocument built;
        XmlNode& calibration = XmlNode::AddChild(built.nodes, L"Calibration");
        XmlNode& dsnu = XmlNode::AddChild(calibration.children, L"DSNU");
        XmlNode::AddAttribute(dsnu, L"Binary").value = L"true";
        XmlNode::AddAttribute(dsnu, L"Size").value = std::to_wstring(bytes.size());
        dsnu.text = ToHexText(bytes);
        return built;
    }();
    return document;
}

const std::string& FileBytes()
{
    static const std::string bytes = WriteText(Document());
    return bytes;
}

// Seconds one memcpy of n bytes takes here, the best of several runs.
double MemcpySeconds(size_t n)
{
    std::vector<char> from(n, 'a');
    std::vector<char> to(n);
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

template <class Work>
void Measure(benchmark::State& state, Work work)
{
    const size_t n = FileBytes().size();
    const double peer = MemcpySeconds(n);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / peer;
}

void BM_XmlWrite(benchmark::State& state)
{
    Document();
    Measure(state, [] { benchmark::DoNotOptimize(WriteText(Document())); });
}

void BM_XmlRead(benchmark::State& state)
{
    FileBytes();
    Measure(state, [] {
        XmlDocument document;
        ReadText(document, FileBytes());
        benchmark::DoNotOptimize(document.nodes.Front().children.Front().text.data());
    });
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = FileBytes().size();
    std::vector<char> to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), FileBytes().data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The least any reader of this document model does: widen the bytes into a
// new wide string (the element text's type).
void BM_WidenPeer(benchmark::State& state)
{
    Measure(state, [] {
        std::wstring text(FileBytes().begin(), FileBytes().end());
        benchmark::DoNotOptimize(text.data());
    });
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidenPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
