// Costs of the library's locks and signals beside the standard library's.
// Times are nanoseconds per iteration; the ratio table follows the results.

#include "PeerRatio.h"

#include "core/Mutex.h"
#include "core/Signal.h"
#include "core/String.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace CVynUSB3;

namespace {

void UncontendedLock_ours(benchmark::State& state)
{
    Mutex mutex;
    for (auto _ : state) {
        mutex.Wait(kInfiniteWait);
        mutex.Release();
    }
}

void UncontendedLock_peer(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

void NamedUncontendedLock_ours(benchmark::State& state)
{
    // The first take of a named mutex also takes the file lock: a system call.
    Mutex mutex(String(L"bench-named-mutex"));
    for (auto _ : state) {
        mutex.Wait(kInfiniteWait);
        mutex.Release();
    }
}

void RecursiveRetake_ours(benchmark::State& state)
{
    Mutex mutex;
    mutex.Wait(kInfiniteWait);
    for (auto _ : state) {
        mutex.Wait(kInfiniteWait);
        mutex.Release();
    }
    mutex.Release();
}

void RecursiveRetake_peer(benchmark::State& state)
{
    std::recursive_mutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    mutex.unlock();
}

// One round trip: this thread sets "ping", a partner answers with "pong".
void SignalPingPong_ours(benchmark::State& state)
{
    Signal ping(true, false);
    Signal pong(true, false);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        while (ping.Wait(kInfiniteWait) && !stop.load())
            pong.Set();
    });
    for (auto _ : state) {
        ping.Set();
        pong.Wait(kInfiniteWait);
    }
    stop = true;
    ping.Set();
    partner.join();
}

void SignalPingPong_peer(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0; // 1: partner's turn, 0: ours
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return turn == 1 || stop; });
            if (stop)
                return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    partner.join();
}

// A Set that nobody waits for: the cost an event raise adds to a streaming thread.
void SignalSetUnwatched_ours(benchmark::State& state)
{
    Signal signal(true, false);
    for (auto _ : state)
        signal.Set();
}

} // namespace

BENCHMARK(UncontendedLock_ours)->Name("UncontendedLock/ours");
BENCHMARK(UncontendedLock_peer)->Name("UncontendedLock/peer");
BENCHMARK(RecursiveRetake_ours)->Name("RecursiveRetake/ours");
BENCHMARK(RecursiveRetake_peer)->Name("RecursiveRetake/peer");
BENCHMARK(NamedUncontendedLock_ours)->Name("NamedUncontendedLock/ours");
BENCHMARK(SignalPingPong_ours)->Name("SignalPingPong/ours")->UseRealTime();
BENCHMARK(SignalPingPong_peer)->Name("SignalPingPong/peer")->UseRealTime();
BENCHMARK(SignalSetUnwatched_ours)->Name("SignalSetUnwatched/ours");

VYN_BENCHMARK_MAIN_WITH_RATIOS()
