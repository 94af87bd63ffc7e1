/*
 * Tests the window class against an Xvfb server that each fixture test starts for itself. A second
 * connection, reader_, fetches the window's pixels with XGetImage and compares them with a Surface
 * built in the test. It also resizes the window and sends it a close request from outside, as
 * another client would. Painting and size changes reach the screen asynchronously, so every check
 * polls until it holds or kShowLimit passes. A test without a server checks that Create throws an
 * error naming the display it tried, with DISPLAY set per case and restored afterwards.
 */
#include "TestImage.h"
#include "platform/paint/X11Window.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace CVynUSB3::Platform;
using PaintTest::PatternColor;

namespace {

using Clock = std::chrono::steady_clock;
// How long a server may take to show what was asked: generous, as a
// correctness limit on a loaded machine, not a speed figure.
constexpr auto kShowLimit = std::chrono::seconds(20);

// A virtual X server of the test's own on a free display number, which Xvfb
// picks and reports (-displayfd). Stopped by its process id.
class VirtualDisplay {
public:
    // Starts Xvfb in a child process and reads its display number from a pipe. On any failure
    // name_ stays empty, and SetUp takes that as a reason to skip.
    VirtualDisplay()
    {
        int pipeFds[2];
        // O_CLOEXEC keeps both ends out of any other program this process runs; the child hands
        // the write end to Xvfb explicitly as fd 3.
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], 3); // dup2 clears close-on-exec on fd 3
            // The server's own output goes to /dev/null, so it does not mix with the test's
            // output.
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);
            dup2(devNull, STDOUT_FILENO);
            // The screen has 24-bit depth and is 320 x 240, room for every window the tests
            // create; -nolisten tcp keeps the server to local connections.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp", nullptr);
            // _exit rather than exit, so the forked copy of the test process runs no destructors
            // or atexit handlers. The parent then reads end-of-file and leaves name_ empty.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or read would never see end-of-file
        // after a failed exec, and the loop would wait out the whole deadline.
        close(pipeFds[1]);
        if (pid_ < 0) {
            close(pipeFds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd wait{pipeFds[0], POLLIN, 0};
        const auto deadline = Clock::now() + kShowLimit;
        // Stops at the first complete line or the deadline. The 200 ms poll timeout lets the
        // deadline be checked even while nothing arrives.
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&wait, 1, 200) <= 0)
                continue;
            char c[16];
            const ssize_t n = read(pipeFds[0], c, sizeof c);
            // Zero means the child closed the pipe without finishing a line, so there is nothing
            // more to wait for.
            if (n <= 0)
                break;
            number.append(c, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
        // Only a complete line counts; for example "7\n" gives ":7".
        if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
    }

    ~VirtualDisplay()
    {
        // pid_ stays -1 when pipe2 or fork failed, so no process is signalled then. waitpid reaps
        // the server so it does not remain as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Empty when no server could be started.
    const std::string& Name() const noexcept { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class X11WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!X11Window::Available())
            GTEST_SKIP() << "this build has no X11 support";
        server_ = std::make_unique<VirtualDisplay>();
        if (server_->Name().empty())
            GTEST_SKIP() << "no X server could be started (is Xvfb installed? scripts/install-deps.sh installs it)";
        // A separate client connection, used only to inspect and drive the window from outside.
        reader_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(reader_, nullptr);
    }

    void TearDown() override
    {
        if (reader_ != nullptr)
            XCloseDisplay(reader_);
    }

    // Polls the window's pixels until they equal `expected` (or the limit).
    testing::AssertionResult Shows(X11Window& window, const Surface& expected)
    {
        // This stays the failure message if XGetImage returns nothing on every attempt.
        std::string mismatch = "never read";
        for (const auto deadline = Clock::now() + kShowLimit; Clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            // Fetches only the expected surface's rectangle, from the window's origin.
            XImage* image = XGetImage(reader_, window.GetWindowId(), 0, 0, static_cast<unsigned>(expected.Width()),
                                      static_cast<unsigned>(expected.Height()), AllPlanes, ZPixmap);
            if (image == nullptr)
                continue;
            mismatch.clear();
            // Stops at the first differing pixel, which becomes the failure message if no later
            // attempt matches.
            for (int32_t y = 0; y < expected.Height() && mismatch.empty(); ++y)
                for (int32_t x = 0; x < expected.Width() && mismatch.empty(); ++x)
                    if ((XGetPixel(image, x, y) & kColorMask) != expected.At(x, y))
                        mismatch = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
            // Each attempt frees its image before sleeping and trying again.
            XDestroyImage(image);
            if (mismatch.empty())
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << mismatch;
    }

    // Created in SetUp only after the X11 check passes. TearDown closes reader_ before the
    // fixture's destruction stops the server.
    std::unique_ptr<VirtualDisplay> server_;
    Display* reader_ = nullptr;
};

TEST_F(X11WindowTest, ShowsTheFrontSurfaceAndTheErasedStrips)
{
    const std::shared_ptr<X11Window> window = X11Window::Create(server_->Name(), 64, 48, "paint test");
    ASSERT_EQ(window->GetClientRect(), (Rect{0, 0, 64, 48}));
    Surface expected(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            expected.Set(x, y, PatternColor(x, y));
    *window->LockFrontSurface() = expected;
    // false: the front surface is shown as set, unlike the two strips below, which pass true and
    // are erased to the background.
    window->Invalidate(window->GetClientRect(), false);
    EXPECT_TRUE(Shows(*window, expected));

    // A narrower picture: the strips beside it are erased to the background,
    // in the front surface too.
    window->Invalidate(Rect{0, 0, 8, 48}, true);
    // Rect holds left, top, right and bottom, so this is the rightmost 8 columns, 56 to 63.
    window->Invalidate(Rect{56, 0, 64, 48}, true);
    expected.Fill(Rect{0, 0, 8, 48}, window->GetBackground());
    expected.Fill(Rect{56, 0, 64, 48}, window->GetBackground());
    EXPECT_TRUE(Shows(*window, expected));
    const Surface now = *window->LockFrontSurface();
    // The erase must also reach the front surface, not only the screen; 64 * 48 is the whole
    // surface's pixel count.
    EXPECT_TRUE(std::equal(now.Data(), now.Data() + 64 * 48, expected.Data()));

    // Resized from outside: a client area of the new size, cleared and shown.
    XResizeWindow(reader_, window->GetWindowId(), 80, 30);
    // Sends the resize now instead of leaving it in the reader's output buffer.
    XFlush(reader_);
    const auto deadline = Clock::now() + kShowLimit;
    // The window learns its new size from the server asynchronously, so the client rect is polled.
    while (window->GetClientRect() != (Rect{0, 0, 80, 30}) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(window->GetClientRect(), (Rect{0, 0, 80, 30}));
    EXPECT_TRUE(Shows(*window, Surface(80, 30, window->GetBackground())));
}

TEST_F(X11WindowTest, ClosedByTheWindowManagerLeavesAnEmptyClientArea)
{
    const std::shared_ptr<X11Window> window = X11Window::Create(server_->Name(), 32, 32, "paint test");
    // Builds the WM_DELETE_WINDOW message a window manager sends. Xvfb runs none here, so the test
    // sends the message itself.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window->GetWindowId();
    close.xclient.message_type = XInternAtom(reader_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(reader_, "WM_DELETE_WINDOW", False));
    // XSendEvent returns zero when it could not send the event.
    ASSERT_NE(XSendEvent(reader_, window->GetWindowId(), False, NoEventMask, &close), 0);
    XFlush(reader_);

    const auto deadline = Clock::now() + kShowLimit;
    // An empty client rect is how the close is observed.
    while (!window->GetClientRect().IsEmpty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(window->GetClientRect().IsEmpty());
    window->Invalidate(Rect{0, 0, 32, 32}, true); // painting into a closed window is harmless
}

// DISPLAY set (or unset) for one test, as it was afterwards.
class DisplayVariable {
public:
    explicit DisplayVariable(const char* value)
    {
        // The value getenv returns is copied before setenv or unsetenv can change the environment.
        if (const char* previous = std::getenv("DISPLAY"))
            previous_ = previous;
        if (value != nullptr)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~DisplayVariable()
    {
        if (previous_)
            setenv("DISPLAY", previous_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(X11WindowWithoutServer, RefusesADisplayThatCannotBeOpenedNamingTheOneItTried)
{
    if (!X11Window::Available())
        GTEST_SKIP() << "this build has no X11 support";
    // Display numbers no server of this machine uses.
    struct Case {
        // Passed to Create.
        const char* given;
        // The DISPLAY value for the case; null means unset.
        const char* environment;
        // Text the error message must contain.
        const char* named;
    };
    // An empty given name falls back to DISPLAY. The last case, with both empty, expects the
    // message to say that DISPLAY is not set.
    const Case cases[] = {
        {"", ":4093", "cannot open display \":4093\""},
        {":4094", ":4093", "cannot open display \":4094\""},
        {"/nonexistent:77", nullptr, "cannot open display \"/nonexistent:77\""},
        {"", nullptr, "cannot open display \"\" (DISPLAY is not set)"},
    };
    for (const Case& test : cases) {
        // Declared inside the loop, so each case's DISPLAY is restored before the next case sets
        // its own.
        const DisplayVariable display(test.environment);
        try {
            X11Window::Create(test.given, 10, 10, "none");
            ADD_FAILURE() << "opened \"" << test.given << "\"";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(test.named), std::string::npos)
                << error.what() << " (given \"" << test.given << "\")";
        }
    }
}

} // namespace
