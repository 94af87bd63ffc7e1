// Settings-file throughput on a calibration-sized element: 10 MB of hex text
// written and read, beside memcpy of the same bytes.
//
// Reading beside libxml2 (the ratio table at the end): a settings document
// of many small elements, and that one large text node, each parsed from
// memory into a document tree by both. libxml2 is loaded at run time when
// the system has it, so the benchmark needs neither its headers nor a link.

#include "PeerRatio.h"
#include "core/XmlConvert.h"
#include "core/XmlFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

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

// Camera settings as a settings file holds them: many elements of a few
// attributes and short texts.
const std::string& SettingsBytes()
{
    static const std::string bytes = [] {
        XmlDocument built;
        XmlNode& camera = XmlNode::AddChild(built.nodes, L"Camera");
        for (int feature = 0; feature < 400; ++feature) {
            XmlNode& node = XmlNode::AddChild(camera.children, L"Feature");
            XmlNode::AddAttribute(node, L"Name").value = L"Feature" + std::to_wstring(feature);
            XmlNode::AddAttribute(node, L"Mode").value = feature % 3 == 0 ? L"Auto" : L"Manual";
            XmlNode::AddTextChild(node.children, L"Value", std::to_wstring(feature * 37 % 4096));
            XmlNode::AddTextChild(node.children, L"OnePush", L"false");
        }
        return WriteText(built);
    }();
    return bytes;
}

// The few libxml2 calls the peer makes, looked up in the installed library.
struct LibXml2 {
    using ReadMemory = void* (*)(const char* buffer, int size, const char* url, const char* encoding, int options);
    using FreeDoc = void (*)(void* document);
    void* library = nullptr;
    ReadMemory readMemory = nullptr;
    FreeDoc freeDoc = nullptr;

    static const LibXml2& Get()
    {
        static const LibXml2 loaded = [] {
            LibXml2 found;
            found.library = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
            if (found.library != nullptr) {
                found.readMemory = reinterpret_cast<ReadMemory>(dlsym(found.library, "xmlReadMemory"));
                found.freeDoc = reinterpret_cast<FreeDoc>(dlsym(found.library, "xmlFreeDoc"));
            }
            return found;
        }();
        return loaded;
    }
    bool Usable() const { return readMemory != nullptr && freeDoc != nullptr; }
};

void ReadOurs(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        XmlDocument document;
        ReadText(document, bytes);
        benchmark::DoNotOptimize(document.nodes.Front().name.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ReadPeer(benchmark::State& state, const std::string& bytes)
{
    const LibXml2& xml = LibXml2::Get();
    constexpr int kOptions = 1 << 11 | 1 << 19; // XML_PARSE_NONET, XML_PARSE_HUGE (texts past 10 MB)
    for (auto _ : state) {
        void* document = xml.readMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kOptions);
        if (document == nullptr) {
            state.SkipWithError("libxml2 refused the document");
            break;
        }
        xml.freeDoc(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void RegisterReadComparisons()
{
    struct Case {
        const char* name;
        const std::string& (*bytes)();
    };
    for (const Case c : {Case{"read settings document", SettingsBytes}, Case{"read one large text node", FileBytes}}) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(),
                                     [c](benchmark::State& state) { ReadOurs(state, c.bytes()); })
            ->Unit(benchmark::kMicrosecond);
        if (LibXml2::Get().Usable())
            benchmark::RegisterBenchmark((std::string(c.name) + "/peer").c_str(),
                                         [c](benchmark::State& state) { ReadPeer(state, c.bytes()); })
                ->Unit(benchmark::kMicrosecond);
    }
    if (!LibXml2::Get().Usable())
        VynBench::NoteMissingPeer("libxml2", "reading documents");
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidenPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterReadComparisons();
    VynBench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
