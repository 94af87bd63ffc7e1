// What raising an event costs the thread that raises it (a streaming or
// image thread, once per frame), beside a condition-variable hand-off doing
// the same job; and the cost of a rate meter's tick beside a bare atomic.

#include "PeerRatio.h"

#include "core/Event.h"
#include "core/FrequencyMeter.h"
#include "core/String.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace CVynUSB3;

namespace {

// The peer: a dispatcher thread fed through a mutex, a flag and a condition
// variable, with collapsing raises like ours.
class ConditionDispatcher {
public:
    explicit ConditionDispatcher(std::function<void()> handler) : handler_(std::move(handler)) {}
    // Stop joins the thread before handler_ and the mutex are destroyed, so the thread never uses
    // destroyed members.
    ~ConditionDispatcher() { Stop(); }

    void Start()
    {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            for (;;) {
                // The predicate covers spurious wake-ups. Because stop_ is tested first, a raise
                // still pending when Stop arrives is dropped.
                changed_.wait(lock, [this] { return pending_ || stop_; });
                if (stop_)
                    return;
                // Clearing pending_ before unlocking collapses all raises since the last wake into
                // one handler call; a raise made while the handler runs sets it again and gives
                // exactly one more call.
                pending_ = false;
                // Unlocking around the handler lets Raise take the mutex while the handler runs.
                lock.unlock();
                handler_();
                lock.lock();
            }
        });
    }
    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        // The thread is not joinable when Start was never called or after an earlier Stop, so the
        // destructor's second Stop does nothing.
        if (thread_.joinable())
            thread_.join();
    }
    void Raise()
    {
        {
            std::lock_guard lock(mutex_);
            // Setting an already set flag changes nothing, which is how raises between two wakes
            // merge.
            pending_ = true;
        }
        changed_.notify_one();
    }

private:
    std::function<void()> handler_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

void RaiseWithoutDispatcher_ours(benchmark::State& state)
{
    Event event(String(L"BenchEvent"));
    for (auto _ : state)
        event.Raise();
}

void RaiseWithoutDispatcher_peer(benchmark::State& state)
{
    // Start is never called, so each Raise pays the lock, the flag and a notify with no waiter.
    ConditionDispatcher dispatcher([] {});
    for (auto _ : state)
        dispatcher.Raise();
}

void RaiseToDispatcher_ours(benchmark::State& state)
{
    std::atomic<uint64_t> calls{0};
    Event event(String(L"BenchEvent"));
    event.SetHandler([&calls] { calls.fetch_add(1, std::memory_order_relaxed); });
    event.Enable();
    for (auto _ : state)
        event.Raise();
    event.Disable();
    // Delivered is handler calls per raise; collapsing brings it below 1 when raises outpace the
    // dispatcher, e.g. 1000 raises served by 250 calls gives 0.25.
    state.counters["delivered"] = static_cast<double>(calls.load()) / static_cast<double>(state.iterations());
}

void RaiseToDispatcher_peer(benchmark::State& state)
{
    std::atomic<uint64_t> calls{0};
    ConditionDispatcher dispatcher([&calls] { calls.fetch_add(1, std::memory_order_relaxed); });
    dispatcher.Start();
    for (auto _ : state)
        dispatcher.Raise();
    // Stop joins the dispatcher thread, so the load below sees every handler call.
    dispatcher.Stop();
    state.counters["delivered"] = static_cast<double>(calls.load()) / static_cast<double>(state.iterations());
}

// One raise per "frame", each delivered before the next, so every raise
// finds the dispatcher asleep: the per-frame cost on the raising thread (the
// wake-up included), timed around the raise alone.
void RaisePerFrame_ours(benchmark::State& state)
{
    std::atomic<uint64_t> calls{0};
    Event event(String(L"BenchEvent"));
    // Release pairs with the acquire load in the loop, so the loop sees each delivery before it
    // raises again.
    event.SetHandler([&calls] { calls.fetch_add(1, std::memory_order_release); });
    event.Enable();
    uint64_t raised = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        event.Raise();
        // Under UseManualTime only this interval counts, so the wait for delivery below stays out
        // of the result.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++raised;
        // Waiting for delivery makes the next raise find the dispatcher asleep; without it, raises
        // would collapse and skip wake-ups.
        while (calls.load(std::memory_order_acquire) < raised)
            std::this_thread::yield();
    }
    event.Disable();
}

void RaisePerFrame_peer(benchmark::State& state)
{
    std::atomic<uint64_t> calls{0};
    ConditionDispatcher dispatcher([&calls] { calls.fetch_add(1, std::memory_order_release); });
    dispatcher.Start();
    uint64_t raised = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        dispatcher.Raise();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++raised;
        while (calls.load(std::memory_order_acquire) < raised)
            std::this_thread::yield();
    }
    dispatcher.Stop();
}

void Tick_ours(benchmark::State& state)
{
    FrequencyMeter meter;
    meter.Start();
    for (auto _ : state)
        meter.Tick();
    meter.Stop();
}

void Tick_peer(benchmark::State& state)
{
    std::atomic<uint32_t> count{0};
    for (auto _ : state)
        count.fetch_add(1, std::memory_order_relaxed);
    // DoNotOptimize keeps the count in use, so the increments cannot be dropped.
    benchmark::DoNotOptimize(count.load());
}

} // namespace

BENCHMARK(RaiseWithoutDispatcher_ours)->Name("RaiseWithoutDispatcher/ours");
BENCHMARK(RaiseWithoutDispatcher_peer)->Name("RaiseWithoutDispatcher/peer");
// Real time, because the handler's work runs on another thread and the benchmark thread's CPU time
// would leave it out.
BENCHMARK(RaiseToDispatcher_ours)->Name("RaiseToDispatcher/ours")->UseRealTime();
BENCHMARK(RaiseToDispatcher_peer)->Name("RaiseToDispatcher/peer")->UseRealTime();
BENCHMARK(RaisePerFrame_ours)->Name("RaisePerFrame/ours")->UseManualTime();
BENCHMARK(RaisePerFrame_peer)->Name("RaisePerFrame/peer")->UseManualTime();
BENCHMARK(Tick_ours)->Name("Tick/ours");
BENCHMARK(Tick_peer)->Name("Tick/peer");

VYN_BENCHMARK_MAIN_WITH_RATIOS()
