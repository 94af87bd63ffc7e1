/*
 * Tests for the wait primitives: auto- and manual-reset signals, bounded and abortable semaphores,
 * fixed-size event sets, and the scoped Lock over a Mutex. Each test drives a primitive from
 * std::thread workers. It checks either zero-timeout waits, which poll without blocking, or
 * infinite waits that another thread releases. Eventually, from the test support header, polls a
 * condition so a test can let a worker reach a state before checking that nothing more happens.
 * Error paths are checked through the exact message text, which MessageOf captures.
 */
#include "SyncTestSupport.h"

#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/Semaphore.h"
#include "core/Signal.h"
#include "core/SystemError.h"
#include "core/WaitHandleSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;

namespace {

// Runs fn on another thread and returns its answer.
bool OnOtherThread(const std::function<bool()>& fn)
{
    // The worker writes result by reference; the join before the return keeps that reference alive
    // and makes the write visible here. A mutex this thread holds can be taken again by this same
    // thread, so only another thread shows whether it is free.
    bool result = false;
    std::thread([&] { result = fn(); }).join();
    return result;
}

// Returns the message of the Exception that fn raises. If fn returns normally it gives a fixed
// marker, so a comparison with an expected message fails and shows why. Exceptions of other types
// pass through.
std::wstring MessageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Exception& error) {
        return error.GetMessage();
    }
    return L"(nothing raised)";
}

} // namespace

TEST(Signal, AutoResetLetsOneWaitThroughPerSet)
{
    // As these tests use it, the first argument selects auto-reset and the second the initial
    // state, so this signal is auto-reset and starts clear.
    Signal signal(true, false);
    EXPECT_FALSE(signal.Wait(0));
    signal.Set();
    signal.Set(); // a second Set on a set signal adds nothing
    // A successful wait on an auto-reset signal clears it, so two Sets followed by waits release
    // only one wait.
    EXPECT_TRUE(signal.Wait(0));
    EXPECT_FALSE(signal.Wait(0));

    Signal initiallySet(true, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(Signal, AutoResetWakesExactlyOneOfTwoWaiters)
{
    Signal signal(true, false);
    std::atomic<int> woken{0};
    std::thread a([&] { woken += signal.Wait(kInfiniteWait) ? 1 : 0; });
    std::thread b([&] { woken += signal.Wait(kInfiniteWait) ? 1 : 0; });
    // Set may come before either thread is waiting; then the signal stays set and the first wait
    // to arrive takes it, so the count still reaches exactly 1.
    signal.Set();
    ASSERT_TRUE(Eventually([&] { return woken.load() == 1; }));
    // The pause gives the other waiter time to be counted if the single Set had released it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(woken.load(), 1);
    // The second Set releases the waiter still blocked, so both joins return.
    signal.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

// A thread's last waits, from the destructors of its thread-local objects,
// still wait and are still woken.
TEST(Signal, WaitsAtTheEndOfAThreadStillWork)
{
    Signal signal(true, false);
    std::atomic<bool> lateWaitWoken{false};
    std::thread([&] {
        struct LateWait {
            Signal& signal;
            std::atomic<bool>& woken;
            ~LateWait()
            {
                std::thread setter([this] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    signal.Set();
                });
                // The 10 s bound keeps the test from hanging if the late wait is never woken. The
                // setter's 20 ms delay makes the wait block before the Set arrives.
                woken = signal.Wait(10000);
                setter.join();
            }
        };
        // Made before the thread's first wait, so destroyed after what that wait set up.
        thread_local LateWait late{signal, lateWaitWoken};
        // This wait times out on the clear signal; its only role is to be the thread's first wait.
        EXPECT_FALSE(signal.Wait(1));
    }).join();
    // The flag is true only if the destructor's Wait returned true, that is, the setter woke it
    // within the bound.
    EXPECT_TRUE(lateWaitWoken.load());
}

TEST(Signal, ManualResetReleasesEveryWaiterUntilReset)
{
    Signal signal(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { woken += signal.Wait(kInfiniteWait) ? 1 : 0; });
    signal.Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
    // A manual-reset signal stays set after releasing its waiters, so later zero-timeout waits
    // also pass until Reset.
    EXPECT_TRUE(signal.Wait(0));
    signal.Reset();
    EXPECT_FALSE(signal.Wait(0));
}

TEST(Signal, TimedWaitEndsAfterItsTimeout)
{
    Signal signal(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(signal.Wait(60));
    // Only a lower bound is checked: the wait must not end before its 60 ms, however late it ends.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(Semaphore, CountsUpToItsMaximum)
{
    // The arguments are the maximum, then the initial count: a maximum of 2 with one unit
    // available.
    Semaphore semaphore(2, 1);
    // The count goes from 1 to 2; the next Release would exceed the maximum, so it returns false.
    EXPECT_TRUE(semaphore.Release());
    EXPECT_FALSE(semaphore.Release()); // at the maximum: refused, not raised
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));

    semaphore.Release();
    // The three waits above left the count at 0 and the Release made it 1. Reset sets it to the
    // initial 1, so exactly one wait passes.
    semaphore.Reset(); // back to the initial single unit
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));

    // GetInitial now reports 4, yet only two waits pass after it, because the count cannot rise
    // above the maximum of 2.
    semaphore.SetCounts(5, 4); // the count stays bounded by the created maximum
    EXPECT_EQ(semaphore.GetInitial(), 4u);
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
}

TEST(Semaphore, InvalidCountsAreRefusedAtCreation)
{
    const std::wstring expected = L"Error creating handle: Invalid argument.";
    // Each case fails the same way: an initial count above the maximum, a zero maximum, and a
    // maximum of 0x80000000. The message ends with the system's text for an invalid argument.
    EXPECT_EQ(MessageOf([] { Semaphore(1, 2); }), expected);
    EXPECT_EQ(MessageOf([] { Semaphore(0, 0); }), expected);
    EXPECT_EQ(MessageOf([] { Semaphore(0x80000000u, 0); }), expected);
}

TEST(AbortableSemaphore, AbortWinsOverUnitsUntilReset)
{
    AbortableSemaphore semaphore(10, 0);
    semaphore.Release();
    // Abort outweighs the released unit: every wait now fails, including an infinite one.
    semaphore.Abort();
    EXPECT_FALSE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(kInfiniteWait)); // returns at once
    // Reset clears the abort and returns the count to the initial 0. The unit released before the
    // abort is gone, so the final wait needs the new Release.
    semaphore.Reset();
    semaphore.Release();
    EXPECT_TRUE(semaphore.Wait(0));
}

TEST(AbortableSemaphore, ResetAfterAbortDrainsEveryUnit)
{
    AbortableSemaphore semaphore(10, 2);
    semaphore.Release();
    semaphore.Abort();
    // Releases are still accepted while aborted, but the Reset below discards them along with the
    // earlier one.
    semaphore.Release(); // released while aborted
    semaphore.Release();
    semaphore.Reset();
    // Exactly the initial two units remain: none of the five left behind.
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
}

TEST(AbortableSemaphore, AbortWakesABlockedWaiter)
{
    AbortableSemaphore semaphore(4, 0);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.Wait(kInfiniteWait) ? 1 : 0; });
    // The pause lets the waiter block first, so Abort has to wake it. If the waiter arrives late,
    // the abort is still in force and its wait still returns false. The -1 start shows whether the
    // waiter ran at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    semaphore.Abort();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(WaitHandleSet, RefusesBadSizeAndIndex)
{
    try {
        // The set takes at most eight events; nine raise an exception that names Size.
        WaitHandleSet tooMany(9);
        FAIL() << "nine events were accepted";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"Size");
    }
    WaitHandleSet set(3);
    try {
        // The index must be below the size: index 3 of a set of 3 names Index.
        set.Set(3);
        FAIL() << "index 3 of 3 was accepted";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"Index");
    }
    // After Close the set has no events, so even index 0 is out of range.
    set.Close();
    EXPECT_THROW(set.Set(0), ArgumentOutOfRangeException);
    // Eight, the largest size accepted, works up to its last index, 7.
    WaitHandleSet full(8);
    full.Set(7);
    size_t index = 0;
    EXPECT_TRUE(full.WaitAny(index, 0));
    EXPECT_EQ(index, 7u);
}

TEST(WaitHandleSet, WaitAnyTakesTheLowestSetIndexOnce)
{
    WaitHandleSet set(4);
    set.Set(2);
    set.Set(1);
    // 99 is not a valid index here, so a value left unchanged would show up in the checks.
    size_t index = 99;
    // WaitAny reports the lowest set index and clears that event: the first call gives 1 although
    // 2 was set first, the second gives 2, and the third finds nothing.
    ASSERT_TRUE(set.WaitAny(index, 0));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(set.WaitAny(index, 0));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(set.WaitAny(index, 0));

    set.Set(3);
    // ResetAll clears every event, so index 3 is no longer reported.
    set.ResetAll();
    EXPECT_FALSE(set.WaitAny(index, 0));

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        set.Set(3);
    });
    // The infinite wait blocks until the setter sets index 3 after about 20 ms.
    EXPECT_TRUE(set.WaitAny(index, kInfiniteWait));
    EXPECT_EQ(index, 3u);
    setter.join();
}

TEST(WaitHandleSet, WaitAllNeedsEveryEvent)
{
    WaitHandleSet set(3);
    set.Set(0);
    set.Set(2);
    const auto start = std::chrono::steady_clock::now();
    // Index 1 is still clear, so WaitAll waits out its full 40 ms and fails.
    EXPECT_FALSE(set.WaitAll(40));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

    // All three events are set before the zero-timeout WaitAll, which then passes at once.
    set.Set(0);
    set.Set(1);
    set.Set(2);
    EXPECT_TRUE(set.WaitAll(0));

    WaitHandleSet empty(0);
    size_t index = 0;
    // With no events, WaitAll has nothing to wait for and passes, while WaitAny has nothing to
    // report and fails.
    EXPECT_TRUE(empty.WaitAll(0));
    EXPECT_FALSE(empty.WaitAny(index, 0));

    // Resize makes indexes 0 and 1 usable. Nine stays above the limit of eight, as at creation.
    empty.Resize(2);
    empty.Set(1);
    EXPECT_TRUE(empty.WaitAny(index, 0));
    EXPECT_EQ(index, 1u);
    EXPECT_THROW(empty.Resize(9), ArgumentOutOfRangeException);
}

TEST(Lock, DoubleReleaseReleasesOnce)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.Wait(0)); // the test's own hold
    {
        // Without a timeout the Lock blocks until it has the mutex. This thread already holds it,
        // so the Lock takes it a second time.
        Lock lock(mutex);
        // The first Release drops the Lock's hold; the second finds nothing held and does nothing.
        lock.Release();
        lock.Release();
        EXPECT_FALSE(lock.IsHeld());
        // Still held once by this thread.
        EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(0); }));
    } // the destructor of a released lock releases nothing
    // Only the test's own hold remains, so another thread still cannot take the mutex.
    EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(0); }));
    mutex.Release();
    // Once the last hold is released another thread can take the mutex. It releases at once so the
    // mutex is not left held by a thread that has ended.
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = mutex.Wait(0);
        if (taken)
            mutex.Release();
        return taken;
    }));
}

TEST(Lock, TimeoutInConstructorAndReacquire)
{
    Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        Lock lock(mutex);
        held = true;
        // The holder keeps its Lock until the main thread sets done.
        Eventually([&] { return done.load(); });
    });
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    try {
        // A zero timeout while another thread holds the mutex makes the constructor throw instead
        // of returning an unheld Lock.
        Lock lock(mutex, 0);
        FAIL() << "the lock was taken while held elsewhere";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"Lock: Mutex::Wait timeout in constructor.");
        // The type name is the base Exception, not a subclass.
        EXPECT_STREQ(error.GetTypeName(), L"Exception");
    }
    // Letting the holder finish releases its Lock, so the next Lock with a zero timeout succeeds.
    done = true;
    holder.join();

    Lock lock(mutex, 0);
    lock.Release();
    // Acquire takes the mutex again after a Release. The hold is ended by this Lock's destructor
    // when the test ends.
    EXPECT_TRUE(lock.Acquire(0));
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_FALSE(OnOtherThread([&] { return mutex.Wait(0); }));
}

// An operation may hand a held lock to its caller: the hold moves with it,
// and a lock that is assigned over releases what it held first.
TEST(Lock, MovingHandsTheHoldOver)
{
    Mutex first;
    Mutex second;
    // Reports whether another thread can take the mutex right now, releasing it again on success.
    auto otherThreadTakes = [](Mutex& mutex) {
        return OnOtherThread([&] {
            const bool taken = mutex.Wait(0);
            if (taken)
                mutex.Release();
            return taken;
        });
    };
    // The Lock is returned by value, so its hold moves out to the caller.
    auto take = [](Mutex& mutex) { return Lock(mutex); };

    Lock held = take(first);
    EXPECT_TRUE(held.IsHeld());
    EXPECT_FALSE(otherThreadTakes(first));
    {
        Lock moved(std::move(held));
        EXPECT_FALSE(held.IsHeld());
        // A moved-from lock has neither a hold nor a mutex, so Acquire fails and Release has
        // nothing to release.
        EXPECT_FALSE(held.Acquire(0)) << "a moved-from lock has no mutex";
        held.Release();
        EXPECT_FALSE(otherThreadTakes(first)) << "the moved-from lock released the hold";
    }
    // The scope has ended, so moved's destructor released the hold.
    EXPECT_TRUE(otherThreadTakes(first));

    Lock target = take(first);
    // The assignment releases first before taking the hold on second from the temporary.
    target = take(second);
    EXPECT_TRUE(otherThreadTakes(first)) << "assigning over a held lock kept its old hold";
    EXPECT_FALSE(otherThreadTakes(second));

    auto shared = std::make_shared<Mutex>();
    std::weak_ptr<Mutex> watch = shared;
    // A Lock built from a shared_ptr shares ownership of its mutex; after the move it is the only
    // owner.
    Lock owning(std::move(shared));
    EXPECT_FALSE(watch.expired()) << "the lock keeps its mutex alive";
    owning = Lock(second);
    // Assigning another Lock drops the shared ownership, so the mutex is destroyed.
    EXPECT_TRUE(watch.expired());
}

TEST(WaitHandle, AMovedHandleLeavesItsSourceEmpty)
{
    // A manual-reset signal that starts set, so the target's passing wait shows the state moved
    // with the handle.
    Signal source(false, true);
    Signal target(std::move(source));
    EXPECT_FALSE(source.HasHandle());
    EXPECT_TRUE(target.Wait(0));

    Mutex mutexSource;
    Mutex mutex(std::move(mutexSource));
    Semaphore semaphoreSource(1, 0);
    Semaphore semaphore(std::move(semaphoreSource));
    AbortableSemaphore abortableSource(1, 0);
    AbortableSemaphore abortable(std::move(abortableSource));

    struct Case {
        std::function<void()> call;
        const wchar_t* message;
    };
    // Every operation on a moved-from object raises an Exception. Its message names the operation
    // and ends with the system's text for a bad file descriptor, showing the source keeps no
    // usable handle.
    const Case cases[] = {
        {[&] { source.Wait(0); }, L"Error waiting on handle: Bad file descriptor."},
        {[&] { source.Set(); }, L"Error setting signal: Bad file descriptor."},
        {[&] { source.Reset(); }, L"Error resetting signal: Bad file descriptor."},
        {[&] { mutexSource.Release(); }, L"Error releasing mutex: Bad file descriptor."},
        {[&] { semaphoreSource.Release(); }, L"Error releasing semaphore: Bad file descriptor."},
        {[&] { abortableSource.Wait(0); }, L"Error waiting on handle: Bad file descriptor."},
        {[&] { abortableSource.Abort(); }, L"Error setting abort signal: Bad file descriptor."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf(c.call), c.message);
}
