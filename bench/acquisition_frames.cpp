// The latency from a producer's Push of a frame to a host thread waiting in
// WaitLatest, beside a bare condition-variable hand-off of the same frame
// pointer between the same two threads.
//
// Like with like: in both, the reader announces that it is about to wait,
// the producer lets it settle into the wait (a 20 us spin), stamps the time
// and hands the frame over; the reader stamps its arrival. A hand-off that
// the reader missed (it was not waiting yet) is handed over again and timed
// from then. Ours also returns frames to the pool and feeds the FIFO and
// the burst, as a frame queue always does. Each iteration's time is its
// latency; p50 and p99 (microseconds) are reported as counters, and the
// ratio table compares the means.

#include "PeerRatio.h"
#include "acquisition/FrameQueue.h"
#include "imaging/Buffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace CVynUSB3;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::microseconds(20);
constexpr auto kMissed = std::chrono::milliseconds(5);

void SpinFor(Clock::duration duration)
{
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
    }
}

// The reader's side, shared by both hand-offs.
struct Reader {
    std::atomic<uint64_t> waiting{0};  // hand-offs the reader started waiting for
    std::atomic<uint64_t> received{0}; // hand-offs it completed
    std::atomic<int64_t> arrival{0};   // its clock at the last completion
    std::atomic<bool> stop{false};

    void Arrived()
    {
        arrival.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        received.fetch_add(1, std::memory_order_release);
    }
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<size_t>(fraction * latencies.size()))] * 1e6;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

// One timed hand-off: `handOver` gives the reader a frame; repeated when the
// reader was not waiting yet. Returns the latency in seconds.
template <class HandOver>
double TimeOneHandOff(Reader& reader, uint64_t& sequence, HandOver&& handOver)
{
    ++sequence;
    while (reader.waiting.load(std::memory_order_acquire) < sequence) {
    }
    SpinFor(kSettle);
    const uint64_t before = reader.received.load(std::memory_order_acquire);
    for (;;) {
        const auto sent = Clock::now();
        handOver();
        while (reader.received.load(std::memory_order_acquire) == before && Clock::now() - sent < kMissed) {
        }
        if (reader.received.load(std::memory_order_acquire) != before) {
            const Clock::time_point arrived{Clock::duration(reader.arrival.load(std::memory_order_relaxed))};
            return std::chrono::duration<double>(arrived - sent).count();
        }
    }
}

ImageDescriptor SmallFrame()
{
    ImageDescriptor descriptor;
    descriptor.Init(640, 480, ColorCoding::Mono8, ImageFormat::Raw);
    return descriptor;
}

void PushToWaitLatest_ours(benchmark::State& state)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    queue.Reallocate(SmallFrame(), 8, 3, 0, Array<uint8_t>(), nullptr);
    Reader reader;
    std::thread host([&] {
        while (!reader.stop.load()) {
            reader.waiting.fetch_add(1, std::memory_order_release);
            const BufferSharedPtr frame = queue.WaitLatest(1000);
            if (frame)
                reader.Arrived();
        }
    });
    std::thread consumer([&] {
        while (queue.WaitNext()) {
        }
    });

    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(state.max_iterations));
    uint64_t sequence = 0;
    for (auto _ : state) {
        const double latency = TimeOneHandOff(reader, sequence, [&] {
            BufferSharedPtr frame = queue.GetFreeBuffer();
            queue.Push(frame);
        });
        state.SetIterationTime(latency);
        latencies.push_back(latency);
    }
    reader.stop = true;
    queue.Flush();
    host.join();
    consumer.join();
    ReportPercentiles(state, latencies);
}

void PushToWaitLatest_peer(benchmark::State& state)
{
    Buffer frameBuffer(SmallFrame());
    std::mutex mutex;
    std::condition_variable pushed;
    Buffer* latest = nullptr;
    uint64_t pushes = 0;
    Reader reader;
    std::thread host([&] {
        while (!reader.stop.load()) {
            std::unique_lock lock(mutex);
            const uint64_t seen = pushes;
            reader.waiting.fetch_add(1, std::memory_order_release);
            pushed.wait_for(lock, std::chrono::seconds(1), [&] { return pushes != seen; });
            if (pushes != seen && latest != nullptr)
                reader.Arrived();
        }
    });

    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(state.max_iterations));
    uint64_t sequence = 0;
    for (auto _ : state) {
        const double latency = TimeOneHandOff(reader, sequence, [&] {
            {
                std::lock_guard lock(mutex);
                latest = &frameBuffer;
                ++pushes;
            }
            pushed.notify_all();
        });
        state.SetIterationTime(latency);
        latencies.push_back(latency);
    }
    reader.stop = true;
    {
        std::lock_guard lock(mutex);
        ++pushes;
    }
    pushed.notify_all();
    host.join();
    ReportPercentiles(state, latencies);
}

BENCHMARK(PushToWaitLatest_ours)->Name("PushToWaitLatest/ours")->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PushToWaitLatest_peer)->Name("PushToWaitLatest/peer")->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
