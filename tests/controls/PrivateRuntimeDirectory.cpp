#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The cameras' transaction mutexes are named after their USB strings and
// shared between processes; a runtime directory of the suite's own keeps
// simultaneous runs apart.
class PrivateRuntimeDirectory : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/vyn-controls-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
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
