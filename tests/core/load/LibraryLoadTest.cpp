/*
 * Loads the built library twice with dlopen and checks that each start-up step, reported through
 * the observer hook defined here, runs once on load and is undone once, in reverse order, on
 * unload. It also checks the effects visible from outside the library. These are the loading
 * thread's nice value and the RLIMIT_MEMLOCK limits, each compared with its value before the first
 * load.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Holds each reported step name and whether it started, in call order; it is cleared before each
// load and each unload.
std::vector<std::pair<std::string, bool>> gEvents;

rlimit LockLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    return limit;
}

int Nice()
{
    // Given a thread id from SYS_gettid, getpriority reads that thread's own nice value on Linux.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Whether this process may raise a thread's priority (tried on a thread of its own).
bool MayRaisePriority()
{
    bool may = false;
    // The probe runs on a thread of its own so that a successful change of its nice value never
    // touches the test thread.
    std::thread probe([&] {
        const auto self = static_cast<id_t>(syscall(SYS_gettid));
        // Lowering the nice value by one raises priority, and that succeeds only when the process
        // is allowed to do so.
        may = setpriority(PRIO_PROCESS, self, getpriority(PRIO_PROCESS, self) - 1) == 0;
    });
    probe.join();
    return may;
}

} // namespace

// C linkage keeps the symbol name unmangled; a non-zero started marks a step starting, zero marks
// it being undone.
extern "C" void vynusb3_observe_start_up(const char* step, int started)
{
    gEvents.emplace_back(step, started != 0);
}

// Every set-up acts once when the library is loaded and is undone once, in the
// reverse order, when it is unloaded; a second load does it all again.
TEST(LibraryLoad, SetUpsActOnLoadAndAreUndoneOnUnload)
{
    const int niceBefore = Nice();
    const rlimit lockBefore = LockLimit();
    std::vector<std::string> firstOrder;
    for (int cycle = 0; cycle < 2; ++cycle) {
        gEvents.clear();
        void* library = dlopen(VYN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();

        std::vector<std::string> started;
        for (const auto& [step, isStart] : gEvents) {
            EXPECT_TRUE(isStart) << step << " stopped during load";
            started.push_back(step);
        }
        EXPECT_EQ(std::set<std::string>(started.begin(), started.end()).size(), started.size()) << "a step ran twice";
        for (const char* expected : {"streaming", "empty frame handles", "camera list", "locked memory"})
            EXPECT_NE(std::find(started.begin(), started.end(), expected), started.end()) << expected;
        if (cycle == 0)
            firstOrder = started;
        // On the first cycle this holds trivially; on the second it compares against the order of
        // the first load.
        EXPECT_EQ(started, firstOrder) << "the load order changed between loads";
        if (MayRaisePriority()) {
            EXPECT_LT(Nice(), niceBefore) << "the streaming set-up did not raise the loading thread";
        } else {
            EXPECT_EQ(Nice(), niceBefore);
        }

        // The locked-memory set-up lets the process lock more, never less.
        EXPECT_GE(LockLimit().rlim_cur, lockBefore.rlim_cur);

        gEvents.clear();
        ASSERT_EQ(dlclose(library), 0) << dlerror();
        // RTLD_NOLOAD returns null when the library is not resident, which proves the dlclose
        // really unloaded it.
        EXPECT_EQ(dlopen(VYN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";

        std::vector<std::string> stopped;
        for (const auto& [step, isStart] : gEvents) {
            EXPECT_FALSE(isStart) << step << " started during unload";
            stopped.push_back(step);
        }
        // Undo steps arrive in reverse, so reversing them must give back the start order exactly.
        std::reverse(stopped.begin(), stopped.end());
        EXPECT_EQ(stopped, started) << "not every step was undone once, in reverse order";
        EXPECT_EQ(Nice(), niceBefore) << "the priority was not put back";
        EXPECT_EQ(LockLimit().rlim_cur, lockBefore.rlim_cur) << "the lock limit was not put back";
        EXPECT_EQ(LockLimit().rlim_max, lockBefore.rlim_max) << "the lock limit was not put back";
    }
}
