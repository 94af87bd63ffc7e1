/*
 * Checks the texts that say why a USB device node could not be used, and the reader of the usbfs
 * memory limit parameter. The text checks look only for fragments, so the wording around them can
 * change. The reader gets a temporary file that is rewritten for each case and then removed, so
 * the last check reads a file that no longer exists.
 */
#include "platform/usb/UsbAccessAdvice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace VynTest {
namespace {

namespace Advice = CVynUSB3::Platform::UsbAccessAdvice;

// Substring match, so each expectation pins one fragment of a message rather than the whole text.
bool Says(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

TEST(UsbAccessAdvice, TextsNameTheNodeTheFileAndTheSettingToRaise)
{
    const std::wstring permission = Advice::NoPermission("/dev/bus/usb/002/005");
    EXPECT_TRUE(Says(permission, L"/dev/bus/usb/002/005")) << permission;
    EXPECT_TRUE(Says(permission, L"run as root or install the udev rules shipped in platform/usb/udev/70-vynusb3.rules"));

    // 40u << 20 is 41943040 bytes, which the text must show as 40 MB next to the 16 MB limit.
    const std::wstring memory = Advice::UsbfsMemoryTooSmall(16u, 40u << 20);
    EXPECT_TRUE(Says(memory, L"limit 16 MB, 40 MB in flight")) << memory;
    EXPECT_TRUE(Says(memory, L"raise /sys/module/usbcore/parameters/usbfs_memory_mb"));
    EXPECT_TRUE(Says(Advice::UsbfsMemoryTooSmall(std::nullopt, 1), L"limit unknown, 1 MB in flight"));

    EXPECT_TRUE(Says(Advice::ClaimedElsewhere("/dev/bus/usb/001/002"), L"claimed by another process"));
}

TEST(UsbAccessAdvice, ReadsTheUsbfsLimitFromItsParameterFile)
{
    const std::string path = ::testing::TempDir() + "usbfs_memory_mb." + std::to_string(getpid());
    struct Case {
        const char* content;
        std::optional<uint32_t> expected;
    };
    // A number too long for 32 bits gives nullopt, as a non-number does, while 0 is a valid limit.
    for (const Case c : {Case{"16\n", 16u}, Case{"0\n", 0u}, Case{"many\n", std::nullopt},
                         Case{"99999999999\n", std::nullopt}}) {
        SCOPED_TRACE(c.content);
        std::ofstream(path) << c.content;
        EXPECT_EQ(Advice::ReadUsbfsMemoryLimitMb(path), c.expected);
    }
    std::remove(path.c_str());
    EXPECT_EQ(Advice::ReadUsbfsMemoryLimitMb(path), std::nullopt);
}

} // namespace
} // namespace VynTest
