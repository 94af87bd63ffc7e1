#include "platform/os/WakeWord.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace CVynUSB3::Platform;
using namespace std::chrono_literals;

namespace {

long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A wake between reading the word and sleeping is not lost, and a sleep
// whose time is up never puts the thread to sleep.
TEST(WakeWord, AWakeBeforeTheSleepAndAPassedDeadlineReturnAtOnce)
{
    WakeWord word;
    const uint32_t seen = word.Current();
    word.Wake();
    const long before = VoluntarySwitches();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(word.Sleep(seen, Deadline(kInfiniteWaitMs)));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(word.Sleep(word.Current(), Deadline(0)));
    EXPECT_LT(VoluntarySwitches() - before, 20); // a sleep each would count 200
}

// A sleeper wakes for a wake from another thread, and on its own at the deadline.
TEST(WakeWord, ASleepEndsAtAWakeOrAtTheDeadline)
{
    WakeWord word;
    std::atomic<bool> changed{false};
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        changed = true;
        word.Wake();
    });
    const Deadline deadline(10000);
    while (!changed.load()) {
        const uint32_t seen = word.Current();
        if (changed.load())
            break;
        ASSERT_TRUE(word.Sleep(seen, deadline));
    }
    waker.join();
    EXPECT_FALSE(deadline.HasPassed());

    const Deadline soon(30);
    const uint32_t seen = word.Current();
    while (word.Sleep(seen, soon)) {
    }
    EXPECT_TRUE(soon.HasPassed());
}

} // namespace
