#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The suite's named locks (transaction mutexes, busy markers) live in a
// runtime directory of its own, so that simultaneous runs of the suite, and
// the helper processes it starts, meet only each other.
class PrivateRuntimeDirectory : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/vyn-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("VYNUSB3_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDirectory);

} // namespace
