#include "platform/os/ExclusiveFileLock.h"
#include "platform/os/PrivateDirectory.h"
#include "support/Pipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace CVynUSB3::Platform;
using VynTestSupport::Pipe;

namespace {

// The locks of each test live in a directory of their own.
class ExclusiveFileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vyn-file-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* previous = std::getenv(kRuntimeDirectoryVariable);
        hadPrevious_ = previous != nullptr;
        if (hadPrevious_)
            previous_ = previous;
        setenv(kRuntimeDirectoryVariable, root_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadPrevious_)
            setenv(kRuntimeDirectoryVariable, previous_.c_str(), 1);
        else
            unsetenv(kRuntimeDirectoryVariable);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    static std::unique_ptr<ExclusiveFileLock> Take(const char* name)
    {
        int error = -1;
        auto lock = ExclusiveFileLock::TryTake(name, error);
        EXPECT_EQ(error, 0) << name;
        return lock;
    }

    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace

// A child made by fork() without exec shares the parent's open file
// descriptions. Had it kept them, a camera would stay busy after its parent
// closed it, for as long as the child lives; had it used them, dropping its
// inherited object would free the parent's camera.
TEST_F(ExclusiveFileLockTest, AForkedChildKeepsNothingOfItsParentsLock)
{
    const char* name = "04b4-00f1-SN0001-busy";
    for (const bool childDropsItsCopy : {false, true}) {
        SCOPED_TRACE(childDropsItsCopy ? "the child drops its inherited object" : "the child keeps it");
        auto lock = Take(name);
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(Take(name), nullptr) << "a second holder in the process";

        Pipe toChild, toParent;
        ASSERT_TRUE(toChild.IsOpen() && toParent.IsOpen());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            toChild.CloseWriteEnd();
            toParent.CloseReadEnd();
            // Once the parent has let go, says whether it could take the lock
            // itself; lives on, holding its copy, until the parent has looked.
            if (childDropsItsCopy)
                lock.reset();
            if (!toParent.Send() || !toChild.Receive())
                _exit(3);
            int error = -1;
            const auto mine = ExclusiveFileLock::TryTake(name, error);
            if (!toParent.Send(mine != nullptr ? 1 : 0))
                _exit(3);
            toChild.Receive();
            _exit(0);
        }
        toChild.CloseReadEnd();
        toParent.CloseWriteEnd();

        ASSERT_TRUE(toParent.Receive());
        EXPECT_EQ(Take(name), nullptr) << "the child freed the parent's lock";
        lock.reset();
        // Free here again while the child, which inherited the lock, lives.
        EXPECT_NE(Take(name), nullptr);

        ASSERT_TRUE(toChild.Send());
        char taken = 0;
        ASSERT_TRUE(toParent.Receive(taken));
        EXPECT_EQ(taken, 1) << "the child could not take the lock its parent let go";
        toChild.CloseWriteEnd();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
