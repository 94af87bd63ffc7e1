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
    const std::string base(400, 'q');
    const std::string one = ObjectFileName(base + "1");
    const std::string other = ObjectFileName(base + "2");
    EXPECT_LE(one.size(), 255u);
    EXPECT_NE(one, other);
    EXPECT_EQ(one, ObjectFileName(base + "1")); // stable, so processes agree
    // A name that only needs escaping to grow long is cut too.
    EXPECT_LE(ObjectFileName(std::string(120, '/')).size(), 255u);
}

TEST(PrivateDirectory, RefusesWhatIsNotOurOwnClosedDirectory)
{
    char pattern[] = "/tmp/vyn-private-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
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
             chmod(p.c_str(), 0750);
         },
         EACCES},
        {"a symbolic link",
         [](const std::string& r, const std::string& p) {
             mkdir((r + "/elsewhere").c_str(), 0700);
             symlink((r + "/elsewhere").c_str(), p.c_str());
         },
         0}, // ELOOP or ENOTDIR, as the kernel sees it
        {"a plain file",
         [](const std::string&, const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); },
         ENOTDIR},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path);
        c.make(root, path);
        errno = 0;
        EXPECT_EQ(OpenPrivateDirectory(), -1) << c.what;
        if (c.error != 0)
            EXPECT_EQ(errno, c.error) << c.what;
        else
            EXPECT_NE(errno, 0) << c.what;
    }

    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(root);
}
