#include "SyncTestSupport.h"
#include "support/Pipe.h"

#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/SystemError.h"
#include "platform/os/TsanMutexAnnotations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;
using VynTestSupport::Pipe;

namespace {

bool OnOtherThread(const std::function<bool()>& fn)
{
    bool result = false;
    std::thread([&] { result = fn(); }).join();
    return result;
}

// Takes and at once gives back: whether the mutex was free for the caller.
bool TryTakeAndRelease(Mutex& mutex, uint32_t ms = 0)
{
    if (!mutex.Wait(ms))
        return false;
    mutex.Release();
    return true;
}

// The child keeps to plain calls and leaves with _exit, so it is safe in a
// forked copy of a threaded (and sanitized) test process.
pid_t ForkChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 3;
        try {
            code = body();
        } catch (...) {
            code = 4;
        }
        _exit(code);
    }
    return pid;
}

int ExitCodeOf(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Each test gets its own private directory for named objects.
class PrivateDirectoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vyn-mutex-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* previous = std::getenv("VYNUSB3_RUNTIME_DIR");
        hadPrevious_ = previous != nullptr;
        if (hadPrevious_)
            previous_ = previous;
        setenv("VYNUSB3_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadPrevious_)
            setenv("VYNUSB3_RUNTIME_DIR", previous_.c_str(), 1);
        else
            unsetenv("VYNUSB3_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

class MutexKinds : public PrivateDirectoryFixture, public ::testing::WithParamInterface<const wchar_t*> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, MutexKinds, ::testing::Values(L"", L"04b4-00f1 SN#1/2 \u00e9"));

TEST_P(MutexKinds, RecursiveForItsOwnerOnly)
{
    Mutex mutex{String(GetParam())};
    ASSERT_TRUE(mutex.Wait(0));
    ASSERT_TRUE(mutex.Wait(0));
    ASSERT_TRUE(mutex.Wait(kInfiniteWait));
    mutex.Release();
    mutex.Release();
    EXPECT_FALSE(OnOtherThread([&] { return TryTakeAndRelease(mutex); }));
    mutex.Release();
    EXPECT_TRUE(OnOtherThread([&] { return TryTakeAndRelease(mutex); }));

    try {
        mutex.Release();
        FAIL() << "a mutex not held was released";
    } catch (const SystemErrorException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error releasing mutex: Operation not permitted.");
    }
}

TEST_P(MutexKinds, ExcludesOtherThreadsWithinTheTimeout)
{
    Mutex mutex{String(GetParam())};
    ASSERT_TRUE(mutex.Wait(kInfiniteWait));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(OnOtherThread([&] { return TryTakeAndRelease(mutex, 80); }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(80));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // A waiter without limit gets it as soon as it is released.
    std::atomic<bool> taken{false};
    std::thread waiter([&] { taken = TryTakeAndRelease(mutex, kInfiniteWait); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());
    mutex.Release();
    waiter.join();
    EXPECT_TRUE(taken.load());
}

// A thread that ends while holding the mutex leaves it held: a later thread,
// which the system may well give the same pthread id, must not inherit it.
TEST_P(MutexKinds, AThreadThatEndedHoldingItPassesNothingOn)
{
    auto owned = std::make_unique<Mutex>(String(GetParam()));
    Mutex& mutex = *owned;
    pthread_t ended{};
    bool tookIt = false;
    std::thread([&] {
        ended = pthread_self();
        tookIt = mutex.Wait(0);
    }).join();
    ASSERT_TRUE(tookIt);

    pthread_t later{};
    bool laterTookIt = false;
    std::thread([&] {
        later = pthread_self();
        laterTookIt = mutex.Wait(30);
        if (laterTookIt)
            mutex.Release();
    }).join();
    const bool reused = pthread_equal(ended, later) != 0;
    RecordProperty("pthread_id_reused", reused ? "yes" : "no");
    EXPECT_FALSE(laterTookIt) << (reused ? "the later thread had the ended thread's pthread id"
                                         : "the later thread had a pthread id of its own");
    // Also not the thread that made it and waited for the others.
    EXPECT_FALSE(mutex.Wait(0));
#if defined(VYN_TSAN_MUTEXES)
    // Nobody can release it now, and ThreadSanitizer rightly reports the
    // destruction of a held mutex: under it the mutex stays to the end.
    static_cast<void>(owned.release());
#endif
}

TEST_P(MutexKinds, ManyThreadsIncrementUnderIt)
{
    Mutex mutex{String(GetParam())};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ASSERT_TRUE(mutex.Wait(kInfiniteWait));
                ++counter;
                mutex.Release();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 2000);
}

using NamedMutex = PrivateDirectoryFixture;

TEST_F(NamedMutex, ObjectsOfOneNameAreOneMutex)
{
    Mutex first(String(L"shared"));
    Mutex second(String(L"shared"));
    ASSERT_TRUE(first.Wait(0));
    EXPECT_TRUE(second.Wait(0)); // the same thread: a recursive take
    EXPECT_FALSE(OnOtherThread([&] { return TryTakeAndRelease(second); }));
    second.Release();
    EXPECT_FALSE(OnOtherThread([&] { return TryTakeAndRelease(second); }));
    first.Release();
    EXPECT_TRUE(OnOtherThread([&] { return TryTakeAndRelease(second); }));
}

TEST_F(NamedMutex, NamesThatEscapeAlikeStayDistinct)
{
    const std::pair<std::wstring, std::wstring> pairs[] = {
        {L"a b", L"a%20b"},
        {L"../x", L"..%2Fx"},
        {L"A", L"a"},
        {L"cam", L"cam.lock"},
        {std::wstring(300, L'x') + L"1", std::wstring(300, L'x') + L"2"},
    };
    for (const auto& [one, other] : pairs) {
        Mutex held{String(one)};
        ASSERT_TRUE(held.Wait(0));
        EXPECT_TRUE(OnOtherThread([&, &otherName = other] {
            Mutex free{String(otherName)};
            return TryTakeAndRelease(free);
        })) << "'" << String(one).ToUtf8() << "' also held '" << String(other).ToUtf8() << "'";
        held.Release();
    }
}

TEST_F(NamedMutex, ExcludesAnotherProcess)
{
    const String name(L"04b4-00f1-SN0001-busy");
    Mutex mutex(name);
    ASSERT_TRUE(mutex.Wait(0));
    // 0: excluded for the whole time-out; 1: wrongly got it.
    const pid_t child = ForkChild([&] {
        Mutex other(name);
        if (other.Wait(0))
            return 1;
        const auto start = std::chrono::steady_clock::now();
        if (other.Wait(60))
            return 1;
        return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(60) ? 0 : 2;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(ExitCodeOf(child), 0);
    mutex.Release();

    const pid_t second = ForkChild([&] { return Mutex(name).Wait(0) ? 0 : 1; });
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCodeOf(second), 0);
}

// A desktop program and a service of one user see different session
// environments; their named mutexes must still be one.
TEST_F(NamedMutex, ProcessesWithDifferentSessionEnvironmentsExcludeEachOther)
{
    // The per-user directory itself, as a process without our own variable
    // finds it; the name is unique to this run.
    const std::string unique = "session-test-" + std::to_string(getpid());
    const String name(std::wstring(unique.begin(), unique.end()).c_str());
    const std::string sessions[] = {root_ + "/session-a", root_ + "/session-b"};
    for (const std::string& session : sessions)
        ASSERT_EQ(mkdir(session.c_str(), 0700), 0);

    Pipe ready, done;
    ASSERT_TRUE(ready.IsOpen() && done.IsOpen());
    // The holder: takes the mutex, says so, keeps it until told to end.
    const pid_t holder = ForkChild([&] {
        ready.CloseReadEnd();
        done.CloseWriteEnd();
        unsetenv("VYNUSB3_RUNTIME_DIR");
        setenv("XDG_RUNTIME_DIR", sessions[0].c_str(), 1);
        Mutex mutex(name);
        if (!mutex.Wait(0))
            return 1;
        if (!ready.Send())
            return 2;
        done.Receive();
        mutex.Release();
        return 0;
    });
    ASSERT_GT(holder, 0);
    ready.CloseWriteEnd();
    done.CloseReadEnd();
    ASSERT_TRUE(ready.Receive());

    // 0: excluded; 1: wrongly got it.
    const pid_t other = ForkChild([&] {
        unsetenv("VYNUSB3_RUNTIME_DIR");
        setenv("XDG_RUNTIME_DIR", sessions[1].c_str(), 1);
        return Mutex(name).Wait(20) ? 1 : 0;
    });
    ASSERT_GT(other, 0);
    EXPECT_EQ(ExitCodeOf(other), 0);

    done.CloseWriteEnd();
    EXPECT_EQ(ExitCodeOf(holder), 0);
    unlink(("/tmp/vynusb3-" + std::to_string(geteuid()) + "/" + unique + ".lock").c_str());
}

// A child made by fork() without exec keeps the parent's objects. Its wait on
// an inherited named mutex is a wait of another process: it must exclude the
// parent whether the parent took the mutex before or after the fork, and get
// the mutex once the parent lets go.
TEST_F(NamedMutex, AForkedChildsInheritedObjectExcludesTheParent)
{
    for (const bool takenBeforeFork : {true, false}) {
        SCOPED_TRACE(takenBeforeFork ? "taken before the fork" : "taken after the fork");
        Mutex mutex(String(L"transaction 04b4 00f1 forked"));
        if (takenBeforeFork) {
            ASSERT_TRUE(mutex.Wait(0));
        }
        Pipe toChild, toParent;
        ASSERT_TRUE(toChild.IsOpen() && toParent.IsOpen());
        // 0: excluded while the parent held it, then got it; 1: got it while
        // the parent held it; 2: never got it; 3: the parent went away.
        const pid_t child = ForkChild([&] {
            toChild.CloseWriteEnd();
            toParent.CloseReadEnd();
            if (!toChild.Receive())
                return 3;
            const bool gotWhileHeld = mutex.Wait(40);
            if (!toParent.Send() || !toChild.Receive())
                return 3;
            if (gotWhileHeld)
                return 1;
            if (!mutex.Wait(5000))
                return 2;
            mutex.Release();
            return 0;
        });
        ASSERT_GT(child, 0);
        toChild.CloseReadEnd();
        toParent.CloseWriteEnd();
        if (!takenBeforeFork) {
            ASSERT_TRUE(mutex.Wait(0));
        }
        ASSERT_TRUE(toChild.Send());
        ASSERT_TRUE(toParent.Receive());
        mutex.Release();
        ASSERT_TRUE(toChild.Send());
        EXPECT_EQ(ExitCodeOf(child), 0);
        // The child's take and release left the parent's object working.
        EXPECT_TRUE(mutex.Wait(0));
        mutex.Release();
    }
}

TEST_F(NamedMutex, AKilledHolderFreesIt)
{
    const String name(L"transaction 04b4 00f1");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = ForkChild([&] {
        Mutex mutex(name);
        if (!mutex.Wait(kInfiniteWait))
            return 1;
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            return 2;
        for (;;)
            pause();
    });
    ASSERT_GT(child, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    Mutex mutex(name);
    EXPECT_FALSE(mutex.Wait(0));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(mutex.Wait(5000));
    mutex.Release();
}

TEST_F(NamedMutex, RefusesADirectoryOpenToOthers)
{
    const std::string directory = root_ + "/vynusb3";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    try {
        Mutex mutex(String(L"camera"));
        FAIL() << "a directory open to others was used";
    } catch (const SystemErrorException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error creating handle: Permission denied.");
    }
    // An empty name is an unnamed mutex and needs no directory.
    Mutex unnamed{String(L"")};
    EXPECT_TRUE(unnamed.Wait(0));
    unnamed.Release();
}

// Under ThreadSanitizer the library's mutexes announce themselves as
// recursive mutexes, so TSan checks their lock order and still sees races
// past them. Each case runs in a fresh copy of this program (a forked copy of
// a threaded process is not checked) and ends by exit(), where TSan turns any
// report into a failing exit status.
#if defined(VYN_TSAN_MUTEXES)

namespace {

bool ThreadSanitizerReported(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

class MutexUnderThreadSanitizer : public PrivateDirectoryFixture,
                                  public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        PrivateDirectoryFixture::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Two threads bump one counter, each under the given mutex of its own.
void CountOnTwoThreads(Mutex& forFirst, Mutex& forSecond)
{
    long counter = 0;
    auto count = [&counter](Mutex& mutex) {
        for (int i = 0; i < 100; ++i) {
            Lock lock(mutex);
            ++counter;
        }
    };
    std::thread first(count, std::ref(forFirst));
    std::thread second(count, std::ref(forSecond));
    first.join();
    second.join();
}

} // namespace

// The named mutex stands for a camera's transaction mutex, the unnamed one for
// a device lock: an inversion between them is reported, and so is one
// between two unnamed mutexes.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, MutexUnderThreadSanitizer,
                         ::testing::Values(L"", L"04b4-00f1 transactions"));

TEST_P(MutexUnderThreadSanitizer, ReportsTwoMutexesTakenInBothOrders)
{
    EXPECT_EXIT(
        {
            Mutex first{String(GetParam())};
            Mutex second;
            {
                Lock outer(first);
                Lock inner(second);
            }
            {
                Lock outer(second);
                Lock inner(first);
            }
            std::exit(0);
        },
        ThreadSanitizerReported, "lock-order-inversion");
}

TEST_P(MutexUnderThreadSanitizer, AcceptsOneOrderAndTakesAgainByTheOwner)
{
    EXPECT_EXIT(
        {
            Mutex first{String(GetParam())};
            Mutex second;
            for (int round = 0; round < 2; ++round) {
                Lock outer(first);
                Lock inner(second);
                Lock again(first);
            }
            Mutex shared;
            CountOnTwoThreads(shared, shared);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(MutexUnderThreadSanitizer, ReportsARaceBetweenHoldersOfDifferentMutexes)
{
    EXPECT_EXIT(
        {
            Mutex first{String(GetParam())};
            Mutex second;
            CountOnTwoThreads(first, second);
            std::exit(0);
        },
        ThreadSanitizerReported, "data race");
}

#endif
