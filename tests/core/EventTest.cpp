/*
 * Checks Event, which delivers raises to callbacks on its own dispatcher thread between Enable and
 * Disable or Detach. Raises made while a callback runs collapse into one later dispatch. Raises
 * made while disabled, or with no wanted callback, are dropped. A plain handler runs before the
 * context handler, and both run after any typed step a derived event adds in Invoke. Journal
 * records calls made from any thread, and a pair of Signals holds a callback inside its run.
 */
#include "SyncTestSupport.h"

#include "core/Event.h"
#include "core/Exception.h"
#include "core/Signal.h"
#include "core/SystemError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;
using CVynUSB3::Testing::ThreadCreationRefused;

namespace {

// Gives a dispatcher time to deliver something it should not.
void Settle()
{
    // A check that something did not happen can only wait a fixed time; 30 ms is that window, not
    // a guarantee.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// A record of calls in the order they happened, from any thread.
class Journal {
public:
    void Add(const std::string& entry)
    {
        // Callbacks add entries on the dispatcher thread while the test thread reads them, so both
        // sides take the lock.
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(mutex_);
        // Returns a copy taken under the lock, so the caller compares a stable list while
        // callbacks keep adding.
        return entries_;
    }
    size_t Count() { return Entries().size(); }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

void RecordContext(void* context)
{
    // Works only while the context set on the event is a Journal.
    static_cast<Journal*>(context)->Add("context");
}

} // namespace

TEST(Event, RaisesDuringACallbackCollapseIntoOne)
{
    Event event(String(L"FrameAcquired"));
    Signal entered(true, false);
    Signal proceed(false, false);
    std::atomic<int> calls{0};
    event.SetHandler([&] {
        ++calls;
        entered.Set();
        proceed.Wait(kInfiniteWait);
    });
    event.Enable();
    // The first raise starts the callback, which then blocks on proceed. The three raises made
    // while it is inside count as one more dispatch, giving two calls in all.
    event.Raise();
    ASSERT_TRUE(entered.Wait(10000));
    event.Raise();
    event.Raise();
    event.Raise();
    proceed.Set();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 2; }));
    // The extra wait shows no third call comes from the raises that were collapsed.
    Settle();
    EXPECT_EQ(calls.load(), 2);
    event.Disable();
}

TEST(Event, RaisesWhileDisabledAreLost)
{
    Event event(String(L"CameraPlugged"));
    std::atomic<int> calls{0};
    event.SetHandler([&] { ++calls; });
    // Raised before Enable, so no dispatcher records it and Enable starts with nothing pending.
    event.Raise();
    event.Enable();
    Settle();
    EXPECT_EQ(calls.load(), 0);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));

    event.Disable();
    // Raised after Disable; the restart at the next Enable must not replay it.
    event.Raise();
    event.Enable(); // a new run of the same dispatcher
    Settle();
    EXPECT_EQ(calls.load(), 1);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 2; }));
}

namespace {

// Counts the dispatches themselves, whatever callbacks they find.
class DispatchCounter final : public Event {
public:
    DispatchCounter() : Event(String(L"FrameAcquired")) {}
    // Detaches while this class's Invoke and its counter still exist, before the base destructor
    // runs.
    ~DispatchCounter() override { Detach(); }
    void Invoke() override
    {
        ++dispatches;
        Event::Invoke();
    }

    std::atomic<int> dispatches{0};
};

} // namespace

TEST(Event, RaisesWithNoCallbackSetAreLostWithoutWakingTheDispatcher)
{
    DispatchCounter event;
    std::atomic<int> calls{0};
    event.Enable();
    // With no callback set, the raise never reaches Invoke, so the counter stays 0.
    event.Raise();
    Settle();
    EXPECT_EQ(event.dispatches.load(), 0);
    event.SetHandler([&] { ++calls; });
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));

    // The context callback alone is a subscriber too.
    Journal journal;
    event.SetHandler(nullptr);
    event.SetContext(&journal);
    event.SetContextHandler(&RecordContext);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return journal.Count() == 1; }));
    event.SetContextHandler(nullptr);
    event.Raise();
    Settle();
    // Two dispatches: the raise for the plain handler and the one for the context handler. The
    // last raise found no callback and was not dispatched.
    EXPECT_EQ(event.dispatches.load(), 2);
    EXPECT_EQ(calls.load(), 1);

    // A plain handler that is not wanted stays set but follows no raise.
    event.SetHandler([&] { ++calls; });
    event.SetHandlerWanted(false);
    event.Raise();
    Settle();
    EXPECT_EQ(event.dispatches.load(), 2);
    event.SetContextHandler(&RecordContext); // another callback: raises go on, to both
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return journal.Count() == 2; }));
    // The unwanted plain handler still runs on that dispatch, taking calls to 2. Wanted only
    // decides whether a raise is dispatched, not which set callbacks are called.
    EXPECT_EQ(calls.load(), 2);
    event.SetContextHandler(nullptr);
    event.SetHandlerWanted(true);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 3; }));
    event.Disable();
}

TEST(Event, AnEnableWhoseDispatcherCannotStartCanBeTriedAgain)
{
    Event event(String(L"CameraListChanged"));
    std::atomic<int> calls{0};
    event.SetHandler([&] { ++calls; });
    {
        // While this guard lives thread creation fails, so Enable cannot start the dispatcher and
        // throws the system error.
        ThreadCreationRefused refused;
        EXPECT_THROW(event.Enable(), SystemErrorException);
    }
    // A failed Enable leaves the event disabled, so the next Enable starts a dispatcher afresh.
    EXPECT_FALSE(event.IsEnabled());
    event.Enable();
    EXPECT_TRUE(event.IsEnabled());
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
}

TEST(Event, AFailingCallbackDoesNotStopLaterDispatches)
{
    Event event(String(L"FrameLost"));
    std::atomic<int> calls{0};
    event.SetHandler([&] {
        // Only the first call throws; the dispatcher must survive it for the second raise to reach
        // the handler.
        if (++calls == 1)
            throw InvalidOperationException(L"handler failed");
    });
    event.Enable();
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 2; }));
}

TEST(Event, PlainCallbackFirstThenContextOnTheNamedDispatcher)
{
    Event event(String(L"AcquisitionStarted"));
    Journal journal;
    std::string threadName;
    event.SetHandler([&] {
        char name[32] = {};
        // Reads the name of the thread running the callback, which is the dispatcher.
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        journal.Add("plain");
    });
    event.SetContextHandler(&RecordContext);
    event.SetContext(&journal);
    event.Enable();
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return journal.Count() == 2; }));
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"plain", "context"}));
    EXPECT_EQ(threadName, "AcquisitionStar"); // the name, cut to the kernel's 15 bytes
    EXPECT_STREQ(event.GetName().CStr(), L"AcquisitionStarted");
}

TEST(Event, DetachStopsDeliveryAndRemovesBothCallbacks)
{
    Event event(String(L"FormatChanged"));
    Journal journal;
    event.SetHandler([&] { journal.Add("plain"); });
    event.SetContextHandler(&RecordContext);
    event.SetContext(&journal);
    event.Enable();
    // Detach stops the dispatcher and clears both handlers, so the later Enable and Raise find no
    // callback to call.
    event.Detach();
    EXPECT_FALSE(event.IsEnabled());
    event.Enable();
    event.Raise();
    Settle();
    EXPECT_EQ(journal.Count(), 0u);
    // The context stays: a new context handler finds it.
    event.SetContextHandler(&RecordContext);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return journal.Count() == 1; }));
}

TEST(Event, ClearingTheHandlerWaitsForTheRunningCallback)
{
    Event event(String(L"CameraUnplugged"));
    Journal journal;
    Signal entered(true, false);
    Signal proceed(false, false);
    std::atomic<int> calls{0};
    event.SetHandler([&] {
        ++calls;
        entered.Set();
        proceed.Wait(kInfiniteWait);
        journal.Add("callback returned");
    });
    event.Enable();
    event.Raise();
    ASSERT_TRUE(entered.Wait(10000));

    std::atomic<bool> cleared{false};
    // Clearing runs on another thread because it blocks until the running callback returns. That
    // callback waits on proceed, which only the test thread sets, so clearing on the test thread
    // would never return.
    std::thread disposer([&] {
        event.SetHandler(nullptr);
        journal.Add("handler cleared");
        cleared = true;
    });
    Settle();
    EXPECT_FALSE(cleared.load()); // still inside the callback
    proceed.Set();
    disposer.join();
    // The order proves SetHandler(nullptr) returned only after the callback had finished.
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"callback returned", "handler cleared"}));

    event.Raise();
    Settle();
    EXPECT_EQ(calls.load(), 1); // never called after it was cleared
}

TEST(Event, ACallbackMayClearItsOwnHandler)
{
    Event event(String(L"ListChanged"));
    std::atomic<int> calls{0};
    event.SetHandler([&] {
        ++calls;
        // Clearing from inside the callback must not wait on itself, unlike the clear from another
        // thread in the previous test.
        event.SetHandler(nullptr); // destroys this very callable's slot
    });
    event.Enable();
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
    event.Raise();
    Settle();
    EXPECT_EQ(calls.load(), 1);
}

TEST(Event, ACallbackMayDestroyItsOwnEvent)
{
    // As when a host disposes its camera inside an event handler.
    auto event = std::make_unique<Event>(String(L"OverTemperature"));
    std::atomic<bool> destroyed{false};
    Journal journal;
    event->SetHandler([&] {
        // Destroys the Event on its own dispatcher thread; the journal check below shows the
        // context handler is then skipped.
        event.reset();
        destroyed = true;
    });
    // Must not be called: its event is gone by then.
    event->SetContextHandler(&RecordContext);
    event->SetContext(&journal);
    event->Enable();
    event->Raise();
    ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));
    Settle();
    EXPECT_EQ(journal.Count(), 0u);
}

namespace {

// A derived event with a typed callback, as device and frame events have.
class CountedEvent final : public Event {
public:
    CountedEvent(Journal& journal) : Event(String(L"Counted")), journal_(journal) {}
    ~CountedEvent() override { Detach(); }
    void Invoke() override
    {
        // The typed step runs and counts first. When DispatchAbandoned reports true, the return
        // skips the plain and context callbacks in Event::Invoke.
        journal_.Add("typed " + std::to_string(++raises_));
        if (DispatchAbandoned())
            return;
        Event::Invoke();
    }

private:
    Journal& journal_;
    int raises_ = 0;
};

} // namespace

TEST(Event, DerivedEventsCallTheirTypedCallbacksFirst)
{
    Journal journal;
    {
        CountedEvent event(journal);
        event.SetHandler([&] { journal.Add("plain"); });
        event.Enable();
        event.Raise();
        ASSERT_TRUE(Eventually([&] { return journal.Count() == 2; }));
        event.Raise();
        ASSERT_TRUE(Eventually([&] { return journal.Count() == 4; }));
    }
    // The event is destroyed at the end of its scope, which detaches it, so the journal is read
    // after the dispatcher has stopped.
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"typed 1", "plain", "typed 2", "plain"}));
}

TEST(Event, RaisingFromManyThreadsIsSafe)
{
    Event event(String(L"RawFrame"));
    std::atomic<int> calls{0};
    event.SetHandler([&] { ++calls; });
    event.Enable();
    std::vector<std::thread> raisers;
    for (int t = 0; t < 4; ++t)
        raisers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                event.Raise();
        });
    for (auto& raiser : raisers)
        raiser.join();
    // Collapsing lets the count fall anywhere from 1 to the 4000 raises. Only those bounds are
    // checked, after Disable has fixed the count.
    ASSERT_TRUE(Eventually([&] { return calls.load() >= 1; }));
    event.Disable();
    EXPECT_LE(calls.load(), 4000);
}
