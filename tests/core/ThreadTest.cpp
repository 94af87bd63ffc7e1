/*
 * Checks the library Thread class against the kernel's view of each running thread. An Observer
 * body reads its own name, thread id, scheduling policy and nice value, and the test compares them
 * with what the Thread reports. Priority cases run on a throwaway std::thread whose nice value is
 * set first, so a created thread's priority is checked relative to its creator without changing
 * the test's own threads. The remaining tests cover starting, joining with a time limit, stop
 * requests, letting a thread go, self-join, self-destruction, copies and exceptions from the body.
 */
#include "SyncTestSupport.h"

#include "core/Exception.h"
#include "core/Runnable.h"
#include "core/Thread.h"
#include "core/WaitHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;

namespace {

std::string CurrentThreadName()
{
    // Kernel thread names hold at most 15 bytes plus a terminator, so 32 bytes is enough.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// For the scope of one test: the calling thread may not raise priorities,
// whatever privileges the test process has.
class NoPriorityRaise {
public:
    NoPriorityRaise()
    {
        // Version 3 uses two data structs, 64 capability bits: CAP_SYS_NICE / 32 picks the struct
        // and % 32 picks the bit.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        // A pid of 0 means the calling thread.
        hasCaps_ = syscall(SYS_capget, &header_, saved_) == 0;
        if (hasCaps_) {
            __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
            reduced[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
            // Only this thread: the raw call does not spread to the others.
            syscall(SYS_capset, &header_, reduced);
        }
        // RLIMIT_NICE bounds how far nice may be lowered without CAP_SYS_NICE, and a soft limit of
        // 0 permits no lowering. With the capability also gone, any raise is refused.
        getrlimit(RLIMIT_NICE, &savedLimit_);
        rlimit none = savedLimit_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NICE, &none);
    }
    ~NoPriorityRaise()
    {
        setrlimit(RLIMIT_NICE, &savedLimit_);
        if (hasCaps_)
            syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool hasCaps_ = false;
    rlimit savedLimit_{};
};

// What a body saw of its own thread.
struct Observed {
    // policy -1 and nice 99 lie outside real values, so a body that never ran cannot match an
    // expected value by chance.
    std::atomic<int> runs{0};
    std::string name;
    pid_t tid = 0;
    int policy = -1;
    int nice = 99;
};

FunctionRunnable Observer(Observed& seen)
{
    // seen is captured by reference, and each test keeps it alive until Join returns.
    return FunctionRunnable([&seen] {
        seen.name = CurrentThreadName();
        seen.tid = static_cast<pid_t>(syscall(SYS_gettid));
        seen.policy = sched_getscheduler(0);
        seen.nice = getpriority(PRIO_PROCESS, 0);
        ++seen.runs;
    });
}

FunctionRunnable UntilStopRequested(std::atomic<int>& ended)
{
    return FunctionRunnable([&ended] {
        // Waits with no time limit for the owning Thread's stop request, then counts one finished
        // run.
        Thread::WaitForStopRequest(kInfiniteWait);
        ++ended;
    });
}

} // namespace

TEST(Thread, NamesAreCutForTheKernelButKeptWhole)
{
    const std::string creatorName = CurrentThreadName();
    struct Case {
        const wchar_t* name;
        std::string kernelName;
    };
    // Kernel names are cut to 15 bytes, so VynImgProc_0_12345 keeps its first 15. "Kamera__" is 8
    // bytes and each é is 2, so three make 14 and a fourth would reach 16: the cut stops at 14
    // instead of splitting a character. An empty name leaves the name the thread inherits from its
    // creator.
    const Case cases[] = {
        {L"VynIso_0", "VynIso_0"},
        {L"VynImgProc_0_12345", "VynImgProc_0_12"},
        {L"Kamera__\u00e9\u00e9\u00e9\u00e9\u00e9", "Kamera__\xc3\xa9\xc3\xa9\xc3\xa9"}, // never half a character
        {L"", creatorName},                                                                // left unnamed
    };
    for (const Case& c : cases) {
        Observed seen;
        Thread thread(Observer(seen), kThreadPriorityNormal, String(c.name));
        thread.Start();
        ASSERT_TRUE(thread.Join(kInfiniteWait));
        EXPECT_EQ(seen.name, c.kernelName);
        EXPECT_STREQ(thread.GetName().CStr(), c.name);
        // GetThreadId gives the kernel thread id, the same value gettid returns inside the body.
        EXPECT_EQ(static_cast<uint32_t>(seen.tid), thread.GetThreadId());
    }
}

namespace {

// Runs fn on a plain thread whose nice value is first set to nice; false
// when that value is not allowed here.
bool AtNice(int nice, const std::function<void()>& fn)
{
    bool allowed = false;
    std::thread([&] {
        // Nice is per thread on Linux, so only this throwaway thread changes. Lowering it below
        // its current value may not be permitted without privilege, and then fn does not run.
        allowed = setpriority(PRIO_PROCESS, 0, nice) == 0;
        if (allowed)
            fn();
    }).join();
    return allowed;
}

} // namespace

TEST(Thread, PrioritiesAreRelativeToTheCreator)
{
    struct Case {
        int creatorNice;
        int32_t level;
        int policy;
        int nice; // when the policy is SCHED_OTHER
    };
    // Levels are offsets from the creator's nice, kept within -20 to 19: Lowest adds 10 and
    // Highest subtracts 10. A creator at -20 gives -10 and -20 (-30 held at -20). A creator at 15
    // gives 19 for Lowest (25 held at 19). Idle switches the policy to SCHED_IDLE.
    const Case cases[] = {
        {0, kThreadPriorityNormal, SCHED_OTHER, 0},
        {0, kThreadPriorityLowest, SCHED_OTHER, 10},
        {0, kThreadPriorityIdle, SCHED_IDLE, 0},
        {0, kThreadPriorityHighest, SCHED_OTHER, -10},
        {-20, kThreadPriorityLowest, SCHED_OTHER, -10}, // a raised process
        {-20, kThreadPriorityHighest, SCHED_OTHER, -20},
        {15, kThreadPriorityLowest, SCHED_OTHER, 19},
    };
    for (const Case& c : cases) {
        const bool ran = AtNice(c.creatorNice, [&] {
            Observed seen;
            Thread thread(Observer(seen), c.level, String(L"Priority"));
            thread.Start();
            ASSERT_TRUE(thread.Join(kInfiniteWait));
            EXPECT_EQ(seen.runs.load(), 1);
            if (!thread.IsPriorityApplied()) {
                // Only a raise above the creator may be refused; the thread
                // then runs as created.
                EXPECT_LT(c.nice, c.creatorNice);
                EXPECT_EQ(seen.nice, c.creatorNice);
                return;
            }
            EXPECT_EQ(seen.policy, c.policy) << c.creatorNice << " " << c.level;
            if (c.policy == SCHED_OTHER) {
                EXPECT_EQ(seen.nice, c.nice) << c.creatorNice << " " << c.level;
            }
        });
        // Setting a negative creator nice needs privilege; without it the case is only reported.
        if (!ran)
            std::printf("creator nice %d not allowed here: case skipped\n", c.creatorNice);
    }
}

TEST(Thread, ALibraryThreadPassesOnItsBaseNotItsOwnPriority)
{
    AtNice(0, [] {
        Observed child;
        bool childApplied = false;
        // Outer runs at Lowest, nice 10 from a creator at 0, and Inner asks for Normal from inside
        // it.
        Thread parent(FunctionRunnable([&] {
                          Thread inner(Observer(child), kThreadPriorityNormal, String(L"Inner"));
                          inner.Start();
                          inner.Join(kInfiniteWait);
                          childApplied = inner.IsPriorityApplied();
                      }),
                      kThreadPriorityLowest, String(L"Outer"));
        parent.Start();
        ASSERT_TRUE(parent.Join(kInfiniteWait));
        ASSERT_TRUE(parent.IsPriorityApplied());
        EXPECT_EQ(child.runs.load(), 1);
        // Normal is the host's 0, not the parent's 10 (a raise from the
        // parent's 10, which an unprivileged process may be refused).
        EXPECT_EQ(child.nice, childApplied ? 0 : 10);
    });
}

TEST(Thread, ARefusedPriorityStillStartsTheThread)
{
    ASSERT_TRUE(AtNice(0, [] {
        // Drops CAP_SYS_NICE and the nice limit on this throwaway thread only, so Highest (nice
        // -10) is refused whatever the process is allowed.
        NoPriorityRaise refuse;
        Observed seen;
        Thread thread(Observer(seen), kThreadPriorityHighest, String(L"VynIso_0"));
        EXPECT_NO_THROW(thread.Start());
        ASSERT_TRUE(thread.Join(kInfiniteWait));
        EXPECT_FALSE(thread.IsPriorityApplied());
        EXPECT_EQ(seen.runs.load(), 1);
        // The thread still ran, at its creator's nice of 0.
        EXPECT_EQ(seen.nice, 0);
    }));
}

TEST(Thread, JoinWithATimeLimitAndStopRequest)
{
    std::atomic<int> ended{0};
    Thread thread(UntilStopRequested(ended), kThreadPriorityNormal, String(L"Waiter"));
    // Join(0) on a thread that was never started returns true at once.
    EXPECT_TRUE(thread.Join(0)); // not started: nothing to wait for
    thread.Start();
    thread.Start(); // already running: nothing happens
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.Join(50));
    // Join(50) returns false only after waiting its full 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested());
    thread.RequestStop();
    EXPECT_TRUE(thread.StopRequested());
    EXPECT_TRUE(thread.Join(kInfiniteWait));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(ended.load(), 1);

    // A new run starts without the old stop request.
    thread.Start();
    // A false Join(20) shows that the new run is waiting again instead of seeing the old stop
    // request.
    EXPECT_FALSE(thread.Join(20));
    thread.RequestStop();
    EXPECT_TRUE(thread.Join(kInfiniteWait));
    EXPECT_EQ(ended.load(), 2);
}

TEST(Thread, TerminateAsksToStopAndLetsGo)
{
    std::atomic<int> ended{0};
    Thread thread(FunctionRunnable([&ended] {
                      // Polls the stop flag of whichever Thread is running this body.
                      while (!Thread::CurrentStopRequested())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      ++ended;
                  }),
                  kThreadPriorityNormal, String(L"Poller"));
    thread.Start();
    // Terminate requests a stop and lets the thread go without waiting: IsRunning turns false and
    // Join(0) succeeds at once, while the body finishes on its own, so its count is awaited with
    // Eventually.
    thread.Terminate();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Join(0));
    ASSERT_TRUE(Eventually([&] { return ended.load() == 1; }));

    thread.Start(); // can run again after being let go
    EXPECT_TRUE(thread.IsRunning());
    thread.Terminate();
    ASSERT_TRUE(Eventually([&] { return ended.load() == 2; }));
}

TEST(Thread, AThreadThatJoinsItselfDoesNotWait)
{
    std::unique_ptr<Thread> thread;
    std::atomic<int> joined{-1};
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    thread = std::make_unique<Thread>(FunctionRunnable([&] {
                                          // Joining from inside its own body returns false at once
                                          // instead of waiting forever, and IsRunning still reads
                                          // true there.
                                          joined = thread->Join(kInfiniteWait) ? 1 : 0;
                                          running = thread->IsRunning();
                                          done = true;
                                      }),
                                      kThreadPriorityNormal, String(L"SelfJoin"));
    thread->Start();
    ASSERT_TRUE(Eventually([&] { return done.load(); }));
    EXPECT_EQ(joined.load(), 0);
    EXPECT_TRUE(running.load());
    // Once the body has ended, a Join from outside succeeds.
    EXPECT_TRUE(thread->Join(kInfiniteWait));
}

TEST(Thread, AThreadThatDestroysItsOwnObjectCarriesOn)
{
    // As when a host disposes a camera inside one of its event handlers.
    std::unique_ptr<Thread> thread;
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> after{false};
    thread = std::make_unique<Thread>(FunctionRunnable([&] {
                                          // The body destroys its own Thread object and keeps
                                          // running. The destruction has requested a stop, which
                                          // CurrentStopRequested reports afterwards.
                                          thread.reset();
                                          stopSeen = Thread::CurrentStopRequested();
                                          after = true;
                                      }),
                                      kThreadPriorityNormal, String(L"SelfDestroy"));
    thread->Start();
    ASSERT_TRUE(Eventually([&] { return after.load(); }));
    EXPECT_TRUE(stopSeen.load());
}

TEST(Thread, CopiesShareNothingRunning)
{
    std::atomic<int> ended{0};
    Thread original(UntilStopRequested(ended), kThreadPriorityLowest, String(L"Original"));
    original.Start();
    // The copy takes the priority and name but not the running state. Its own Start begins a
    // separate run that the original's stop request does not reach.
    Thread copy(original);
    EXPECT_FALSE(copy.IsRunning());
    EXPECT_EQ(copy.GetPriority(), kThreadPriorityLowest);
    EXPECT_STREQ(copy.GetName().CStr(), L"Original");
    copy.Start();
    original.RequestStop();
    EXPECT_TRUE(original.Join(kInfiniteWait));
    EXPECT_TRUE(copy.IsRunning()); // its own run, not stopped with the original
    copy.RequestStop();
    EXPECT_TRUE(copy.Join(kInfiniteWait));
    EXPECT_EQ(ended.load(), 2);
}

TEST(Thread, AnErrorEscapingTheBodyEndsOnlyThatRun)
{
    std::atomic<int> runs{0};
    Thread thread(FunctionRunnable([&runs] {
                      ++runs;
                      // The exception ends only this run: Join still succeeds, and a second Start
                      // runs the body again, bringing runs to 2.
                      throw InvalidOperationException(L"body failed");
                  }),
                  kThreadPriorityNormal, String(L"Thrower"));
    thread.Start();
    EXPECT_TRUE(thread.Join(kInfiniteWait));
    thread.Start();
    EXPECT_TRUE(thread.Join(kInfiniteWait));
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, DestructorWaitsForABodyThatEnds)
{
    std::atomic<bool> finished{false};
    {
        Thread thread(FunctionRunnable([&finished] {
                          // The body sleeps 30 ms. finished is true as soon as the scope ends,
                          // which shows the destructor waited for the body.
                          std::this_thread::sleep_for(std::chrono::milliseconds(30));
                          finished = true;
                      }),
                      kThreadPriorityNormal, String(L"Short"));
        thread.Start();
    }
    EXPECT_TRUE(finished.load());
}
