/*
 * Tests how lock objects are named and where their directory lies. ObjectFileName escapes names
 * and caps their length. PrivateDirectoryPath picks the directory from the environment.
 * OpenPrivateDirectory creates the directory and refuses one that others can reach or that is not
 * a real directory. ScopedVariable sets environment variables per case and restores them
 * afterwards, so no case leaks into the next one or into later tests.
 */
#include "platform/os/PrivateDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace CVynUSB3::Platform;

TEST(ObjectFileName, EscapesEveryByteOutsideThePlainSet)
{
    // Letters, digits, '-', '_' and '.' pass through unchanged, so ".." becomes "...lock". Every
    // other byte becomes % and two uppercase hex digits, including '%' itself, NUL, '/' and each
    // byte of a multibyte character.
    const std::pair<std::string, std::string> cases[] = {
        {"04b4-00f1-SN_1.2-busy", "04b4-00f1-SN_1.2-busy.lock"},
        {"a b", "a%20b.lock"},
        {"..", "...lock"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd.lock"},
        {"%", "%25.lock"},
        {"\xc3\xa9", "%C3%A9.lock"},
        {std::string("a\0b", 3), "a%00b.lock"},
        {"Global\\x", "Global%5Cx.lock"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(ObjectFileName(name), file) << name;
}

TEST(ObjectFileName, LongNamesAreCutAndHashed)
{
    // 401 bytes, well over the 255 the result must fit in.
    const std::string base(400, 'q');
    const std::string one = ObjectFileName(base + "1");
    const std::string other = ObjectFileName(base + "2");
    EXPECT_LE(one.size(), 255u);
    // The names differ only in their last byte, which cutting alone would lose, so the hash must
    // keep them apart.
    EXPECT_NE(one, other);
    EXPECT_EQ(one, ObjectFileName(base + "1")); // stable, so processes agree
    // A name that only needs escaping to grow long is cut too.
    EXPECT_LE(ObjectFileName(std::string(120, '/')).size(), 255u);
}

namespace {

// Sets an environment variable for a scope and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The previous value is copied before setenv or unsetenv can change the environment.
        const char* previous = std::getenv(name);
        had_ = previous != nullptr;
        if (had_)
            previous_ = previous;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had_)
            setenv(name_, previous_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // literal or a constant.
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

} // namespace

TEST(PrivateDirectory, ChosenFromTheUserIdWhateverTheSessionEnvironment)
{
    const std::string perUser = "/tmp/vynusb3-" + std::to_string(geteuid());
    struct Case {
        const char* xdgRuntime;
        const char* ownVariable;
        std::string path;
    };
    // XDG_RUNTIME_DIR never changes the result. The program's own variable is used only when it
    // holds an absolute path, with "/vynusb3" appended; a relative or empty value falls back to
    // the per-user path.
    const Case cases[] = {
        {nullptr, nullptr, perUser},
        {"/run/user/1000", nullptr, perUser},
        {"/tmp/elsewhere", nullptr, perUser},
        {"relative", nullptr, perUser},
        {"/run/user/1000", "/srv/vyn-locks", "/srv/vyn-locks/vynusb3"},
        {nullptr, "relative", perUser},
        {nullptr, "", perUser},
    };
    for (const Case& c : cases) {
        const ScopedVariable xdg("XDG_RUNTIME_DIR", c.xdgRuntime);
        // Destroyed in reverse order at the end of each iteration, so both variables are back
        // before the next case.
        const ScopedVariable own(kRuntimeDirectoryVariable, c.ownVariable);
        EXPECT_EQ(PrivateDirectoryPath(), c.path)
            << "XDG_RUNTIME_DIR=" << (c.xdgRuntime ? c.xdgRuntime : "(unset)") << " " << kRuntimeDirectoryVariable
            << "=" << (c.ownVariable ? c.ownVariable : "(unset)");
    }
}

TEST(PrivateDirectory, RefusesWhatIsNotOurOwnClosedDirectory)
{
    char pattern[] = "/tmp/vyn-private-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // Points the private directory at the fresh temporary root, so it is created at root +
    // "/vynusb3".
    const ScopedVariable own(kRuntimeDirectoryVariable, root.c_str());
    const std::string path = root + "/vynusb3";

    // Created on first use with no access for others.
    int fd = OpenPrivateDirectory();
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    struct Case {
        const char* what;
        void (*make)(const std::string& root, const std::string& path);
        int error; // 0: any refusal
    };
    const Case cases[] = {
        {"open to the group",
         [](const std::string&, const std::string& p) {
             mkdir(p.c_str(), 0700);
             // chmod sets the group bits exactly, where mkdir's mode is still reduced by the
             // umask.
             chmod(p.c_str(), 0750);
         },
         EACCES},
        {"a symbolic link",
         [](const std::string& r, const std::string& p) {
             mkdir((r + "/elsewhere").c_str(), 0700);
             // The link's target is a 0700 directory of the same user, so the only thing wrong is
             // the link itself.
             symlink((r + "/elsewhere").c_str(), p.c_str());
         },
         0}, // ELOOP or ENOTDIR, as the kernel sees it
        {"a plain file",
         [](const std::string&, const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); },
         ENOTDIR},
    };
    for (const Case& c : cases) {
        // Removes the previous case's entry; on the first pass, the directory created above.
        std::filesystem::remove_all(path);
        c.make(root, path);
        // Cleared first, so a nonzero errno afterwards shows that the call itself set it.
        errno = 0;
        EXPECT_EQ(OpenPrivateDirectory(), -1) << c.what;
        if (c.error != 0)
            EXPECT_EQ(errno, c.error) << c.what;
        else
            EXPECT_NE(errno, 0) << c.what;
    }

    // Removes the temporary root and everything the cases left in it.
    std::filesystem::remove_all(root);
}
