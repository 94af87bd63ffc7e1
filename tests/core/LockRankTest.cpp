#include "core/Lock.h"
#include "core/LockRank.h"
#include "core/Mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace CVynUSB3;

namespace {

// A step of one thread: take (blocking or with a time-out) or release one of
// a few stand-in locks, each with its rank.
struct Step {
    enum Kind { Take, TryTake, Release } kind;
    int lock;
};

// Indexed by the enum below; kDevice and kOtherDevice share the DeviceLock rank, giving two
// distinct locks of one rank.
constexpr LockRank kRankOf[] = {LockRank::EventLock, LockRank::CameraListMutex, LockRank::DeviceLock,
                                LockRank::DeviceLock, LockRank::TransactionMutex};
enum : int { kEvent, kList, kDevice, kOtherDevice, kTransaction };

// Plays the steps on the check, then releases whatever is still held so that
// the calling thread's record is clean for the next case.
void Play(const std::vector<Step>& steps)
{
    static int locks[5];
    std::vector<int> held;
    for (const Step& step : steps) {
        const void* lock = &locks[step.lock];
        switch (step.kind) {
        case Step::Take:
            LockOrderCheck::BeforeTaking(lock, kRankOf[step.lock]);
            // A try-take skips the order check, so it may go out of order, yet it is still
            // recorded as held and a later lower take under it aborts.
            [[fallthrough]];
        case Step::TryTake:
            LockOrderCheck::Taken(lock, kRankOf[step.lock]);
            held.push_back(step.lock);
            break;
        case Step::Release:
            LockOrderCheck::Released(lock);
            // Each Release step must name a lock currently held by this replay.
            held.erase(std::find(held.begin(), held.end(), step.lock));
            break;
        }
    }
    for (const int lock : held)
        LockOrderCheck::Released(&locks[lock]);
}

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
};

class LockOrder : public ::testing::Test {
protected:
    // The threadsafe style runs each death test in a fresh run of the program instead of a fork of
    // this threaded one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_F(LockOrder, TakesInOrderOrAgainPass)
{
    const OrderCase cases[] = {
        {"the whole order", {{Step::Take, kEvent}, {Step::Take, kList}, {Step::Take, kDevice}, {Step::Take, kTransaction}}},
        {"a skipped rank", {{Step::Take, kList}, {Step::Take, kTransaction}}},
        {"the device lock again under the transaction mutex",
         {{Step::Take, kDevice}, {Step::Take, kTransaction}, {Step::Take, kDevice}}},
        {"two locks of one rank", {{Step::Take, kDevice}, {Step::Take, kOtherDevice}}},
        {"a lower rank once the higher one is released",
         {{Step::Take, kTransaction}, {Step::Release, kTransaction}, {Step::Take, kDevice}}},
        {"a try-take out of order", {{Step::Take, kTransaction}, {Step::TryTake, kDevice}}},
    };
    for (const OrderCase& orderCase : cases) {
        SCOPED_TRACE(orderCase.name);
        Play(orderCase.steps);
    }
}

TEST_F(LockOrder, ATakeBelowAHeldRankAbortsNamingBoth)
{
    const OrderCase cases[] = {
        {"the device lock under the transaction mutex", {{Step::Take, kDevice}, {Step::Take, kTransaction},
                                                          {Step::Release, kDevice}, {Step::Take, kDevice}}},
        {"the camera-list mutex under the device lock", {{Step::Take, kDevice}, {Step::Take, kList}}},
        {"the event lock under the camera-list mutex", {{Step::Take, kList}, {Step::Take, kEvent}}},
        {"a lower rank under a try-take", {{Step::TryTake, kTransaction}, {Step::Take, kOtherDevice}}},
    };
    // Regexes, hence the escaped parentheses; the i-th one must match the abort of the i-th case.
    const char* expected[] = {
        "the device lock \\(rank 3\\) is taken while the transaction mutex \\(rank 4\\) is held",
        "the camera-list mutex \\(rank 2\\) is taken while the device lock \\(rank 3\\) is held",
        "the event lock \\(rank 1\\) is taken while the camera-list mutex \\(rank 2\\) is held",
        "the device lock \\(rank 3\\) is taken while the transaction mutex \\(rank 4\\) is held",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_DEATH(Play(cases[i].steps), expected[i]);
    }
}

// The library's own mutexes carry their ranks; debug builds check them.
TEST_F(LockOrder, RankedMutexesAreCheckedInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "release builds do not check the lock order";
#else
    Mutex device(LockRank::DeviceLock);
    Mutex transactions(String(L""), LockRank::TransactionMutex);
    Mutex unranked;
    {
        Lock outer(device);
        Lock inner(transactions);
        // Passes because this same device mutex is still held by outer.
        Lock again(device);
        // A mutex built without a rank is not checked against the held ones.
        Lock any(unranked);
    }
    {
        // Released: the device lock may be taken again under nothing.
        Lock first(transactions);
        first.Release();
        Lock second(device);
    }
    EXPECT_DEATH(
        {
            Lock outer(transactions);
            Lock inner(device);
        },
        "the device lock \\(rank 3\\) is taken while the transaction mutex \\(rank 4\\) is held");
#endif
}
