/*
 * Exercises the library's start-up machinery: a counted set-up that runs its start on the first
 * reference and its stop on the last release, a held single instance, a list of start-up steps
 * undone in reverse, the steps the loaded library holds, and the process priority boost. The start
 * and stop callbacks report into one shared record, so each test that uses it resets it first. The
 * record flags any start that finds the work already active and any stop that finds it idle, which
 * is how overlap between threads shows up.
 */
#include "api/LibraryAssembly.h"
#include "core/CountedSetUp.h"
#include "core/Exception.h"
#include "core/LibraryStartUp.h"
#include "device/StreamingSetUp.h"
#include "imaging/LockedMemory.h"
#include "platform/os/ProcessPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace CVynUSB3;

namespace {

// Written by RecordStart and RecordStop, which the many-threads test calls from eight threads at
// once, hence every field is atomic. failuresLeft makes that many coming starts throw before they
// touch anything else.
struct Record {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> active{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> failuresLeft{0};
};
// constinit guarantees the record is initialised statically, so it is ready before any test's
// static set-up can call into it.
constinit Record gRecord;

void RecordStart()
{
    // A refused start throws before marking the work active or counting, so the set-up sees a
    // failed start that left nothing to undo.
    if (gRecord.failuresLeft > 0) {
        --gRecord.failuresLeft;
        throw Exception(L"set-up refused");
    }
    // exchange returns the previous value: true means a second start ran with no stop between
    // them.
    if (gRecord.active.exchange(true))
        gRecord.overlapped = true;
    ++gRecord.starts;
}

void RecordStop() noexcept
{
    // Mirror of the start check: a false previous value means a stop ran while no start was
    // active.
    if (!gRecord.active.exchange(false))
        gRecord.overlapped = true;
    ++gRecord.stops;
}

void ResetRecord()
{
    gRecord.starts = 0;
    gRecord.stops = 0;
    gRecord.active = false;
    gRecord.overlapped = false;
    gRecord.failuresLeft = 0;
}

int NiceOf(pid_t thread)
{
    // With a kernel thread id as the PRIO_PROCESS target, Linux gives that one thread's nice
    // value, since each thread has its own.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

pid_t ThisThread()
{
    // The kernel thread id, which getpriority and setpriority accept as a per-thread target.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

} // namespace

TEST(StartUp, FirstReferenceActsAndLastReleaseUndoes)
{
    ResetRecord();
    // A function-local static, so this test has its own set-up with a count of zero, apart from
    // the one in the threaded test.
    static constinit CountedSetUp setUp(&RecordStart, &RecordStop);
    {
        SetUpReference a(setUp);
        SetUpReference b(setUp);
        {
            SetUpReference c(setUp);
        }
        // c has gone and a and b remain, so the count is 2, yet start ran only once, for a.
        EXPECT_EQ(setUp.GetCount(), 2u);
        EXPECT_EQ(gRecord.starts, 1);
        EXPECT_EQ(gRecord.stops, 0);
    }
    EXPECT_EQ(gRecord.stops, 1);
    setUp.Release(); // a release without a reference changes nothing
    EXPECT_EQ(gRecord.stops, 1);
    {
        SetUpReference again(setUp);
    }
    EXPECT_EQ(gRecord.starts, 2);
    EXPECT_EQ(gRecord.stops, 2);

    // A start that raises counts nothing; the next reference tries again.
    gRecord.failuresLeft = 1;
    // The constructor throws inside the macro, so refused never exists and never releases, and the
    // count stays 0.
    EXPECT_THROW(SetUpReference refused(setUp), Exception);
    EXPECT_EQ(setUp.GetCount(), 0u);
    {
        SetUpReference retried(setUp);
        EXPECT_EQ(gRecord.starts, 3);
    }
    EXPECT_EQ(gRecord.stops, 3);
    // Across the three starts and three stops, no start found the work active and no stop found it
    // idle.
    EXPECT_FALSE(gRecord.overlapped);
}

TEST(StartUp, ReferencesFromManyThreadsNeverOverlapTheWork)
{
    ResetRecord();
    static constinit CountedSetUp setUp(&RecordStart, &RecordStop);
    std::vector<std::thread> threads;
    // 8 threads times 2000 references is 16000 acquire-and-release pairs racing on one count. Any
    // start or stop that ran alongside another shows up as overlapped.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i)
                SetUpReference reference(setUp);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(gRecord.overlapped) << "two starts without a stop between them, or the reverse";
    // Each start was matched by a stop, and the count ends at zero.
    EXPECT_EQ(gRecord.starts, gRecord.stops);
    EXPECT_EQ(setUp.GetCount(), 0u);
}

namespace {
// Counts constructions and destructions, so the test can see HeldSetUp build one instance on Start
// and destroy it on Stop. It is used nowhere else, so the counters start at 0 without a reset.
struct CountedClass {
    static inline int built = 0;
    static inline int destroyed = 0;
    CountedClass() { ++built; }
    ~CountedClass() { ++destroyed; }
};
} // namespace

TEST(StartUp, HeldSetUpKeepsOneInstance)
{
    HeldSetUp<CountedClass>::Start();
    EXPECT_EQ(CountedClass::built, 1);
    EXPECT_EQ(CountedClass::destroyed, 0);
    HeldSetUp<CountedClass>::Stop();
    EXPECT_EQ(CountedClass::destroyed, 1);
}

namespace {
std::vector<std::string> gSteps;
} // namespace

// Steps start in list order and stop in the reverse order; a step whose start
// raises is skipped and never stopped, and the steps after it still run.
TEST(StartUp, LifetimeRunsTheListAndUndoesWhatStarted)
{
    // Three steps, with the middle one refusing to start.
    static constexpr StartUpStep steps[] = {
        {"a", [] { gSteps.push_back("+a"); }, []() noexcept { gSteps.push_back("-a"); }},
        {"refused", [] { throw Exception(L"refused"); }, []() noexcept { gSteps.push_back("-refused"); }},
        {"b", [] { gSteps.push_back("+b"); }, []() noexcept { gSteps.push_back("-b"); }},
    };
    gSteps.clear();
    {
        const LibraryLifetime lifetime(steps);
        // Only a and b started, because refused's start threw.
        EXPECT_EQ(gSteps, (std::vector<std::string>{"+a", "+b"}));
    }
    // Stops run b, then a, the reverse of start. -refused never appears because its start did not
    // succeed.
    EXPECT_EQ(gSteps, (std::vector<std::string>{"+a", "+b", "-b", "-a"}));
}

TEST(StartUp, TheLibraryHoldsItsSetUpsWhileLoaded)
{
    std::vector<std::string> names;
    // LoadOrder is the list the library itself runs at load. The test checks its two ends and that
    // both set-ups it names are held.
    for (const StartUpStep& step : LoadOrder())
        names.emplace_back(step.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "streaming");
    EXPECT_EQ(names.back(), "locked memory");
    // The check is at least 1 because the library's own load holds a reference and other code may
    // hold more.
    EXPECT_GE(StreamingSetUp().GetCount(), 1u);
    EXPECT_GE(LockedMemory::GetReferenceCount(), 1u);
}

TEST(StartUp, PriorityIsRaisedAsFarAsAllowedAndPutBack)
{
    // On threads of their own, so that the test's threads keep their priority.
    std::thread([] {
        const pid_t self = ThisThread();
        // Read on the same thread the boost acts on, so before and after compare one thread's nice
        // value.
        const int before = NiceOf(self);
        const Platform::PriorityBoost boost = Platform::RaiseProcessPriority();
        // The nice value may stay the same when raising is not permitted. raised must be true
        // exactly when nice dropped.
        EXPECT_LE(NiceOf(self), before);
        EXPECT_EQ(boost.raised, NiceOf(self) < before);
        Platform::RestoreProcessPriority(boost);
        EXPECT_EQ(NiceOf(self), before);
    }).join();

    // A priority someone else changed after the raise is left alone.
    std::thread([] {
        const pid_t self = ThisThread();
        const Platform::PriorityBoost boost = Platform::RaiseProcessPriority();
        if (!boost.raised)
            return;
        // Stands in for another party changing the priority after the raise: nice is set one above
        // the boosted value, so restore finds a value it did not set.
        setpriority(PRIO_PROCESS, static_cast<id_t>(self), boost.boostedNice + 1);
        Platform::RestoreProcessPriority(boost);
        EXPECT_EQ(NiceOf(self), boost.boostedNice + 1);
    }).join();

    // A boost whose thread has ended is not put back onto another thread.
    Platform::PriorityBoost ended;
    // ended holds a boost for a thread that has exited by the time RestoreProcessPriority runs.
    // The only check is that the call returns.
    std::thread([&] { ended = Platform::RaiseProcessPriority(); }).join();
    Platform::RestoreProcessPriority(ended);
}
