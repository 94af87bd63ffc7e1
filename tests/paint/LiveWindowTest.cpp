#include "TestImage.h"
#include "platform/paint/MemoryWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CVynUSB3::Platform;
using PaintTest::PatternColor;

namespace {

constexpr Color kBackground = 0x00202020;

void Paint(MemoryWindow& window, const Rect& area)
{
    const LockedSurface surface = window.LockFrontSurface();
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left; x < area.Right; ++x)
            surface->Set(x, y, PatternColor(x, y));
}

TEST(MemoryWindow, ErasesTheStripsOnceAndShowsThePictureWhenPumped)
{
    MemoryWindow window(100, 80, kBackground);
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 100, 80}));
    window.Pump(); // nothing was ever shown yet

    // Paint everything, then a picture at (10, 5) of 80 x 70 with its strips
    // erased: the strips' old pixels go, the picture stays.
    Paint(window, Rect{0, 0, 100, 80});
    const Rect picture = Rect::FromSize(10, 5, 80, 70);
    const Rect strips[] = {{0, 0, 10, 80}, {0, 0, 100, 5}, {90, 0, 100, 80}, {0, 75, 100, 80}};
    window.Invalidate(picture, false);
    for (const Rect& strip : strips)
        window.Invalidate(strip, true);
    window.Invalidate(strips[0], true);                  // the same strip again: erased once
    window.Invalidate(Rect{-50, -50, 10, 10}, false);   // partly outside: cut to the client
    window.Invalidate(Rect{200, 200, 300, 300}, true);  // wholly outside: ignored

    const std::vector<Invalidation> shown = window.Pump();
    const std::vector<Invalidation> expected = {
        {strips[0], true}, {strips[1], true}, {strips[2], true}, {strips[3], true}, {Rect{0, 0, 90, 75}, false}};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(window.Pump().empty());

    const Surface seen = window.Snapshot();
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const bool inPicture = !Intersect(picture, Rect{x, y, x + 1, y + 1}).IsEmpty();
            ASSERT_EQ(seen.At(x, y), inPicture ? PatternColor(x, y) : kBackground) << x << ", " << y;
        }
}

// Invalidating must never wait for whoever holds the front surface (the
// window's own thread showing it): a painter may even invalidate while it
// holds the surface itself.
TEST(MemoryWindow, InvalidatesWhileTheFrontSurfaceIsHeld)
{
    MemoryWindow window(20, 20, kBackground);
    {
        const LockedSurface surface = window.LockFrontSurface();
        window.Invalidate(Rect{0, 0, 5, 5}, true);
        window.Invalidate(Rect{5, 5, 10, 10}, false);
    }
    EXPECT_TRUE(window.WaitInvalidated(0));
    EXPECT_EQ(window.Pump().size(), 2u);
}

TEST(MemoryWindow, ResizingClearsTheSurfaceAndShowsItWhole)
{
    MemoryWindow window(30, 20, kBackground);
    Paint(window, window.GetClientRect());
    window.Invalidate(Rect{0, 0, 4, 4}, true);
    window.SetClientSize(50, 10);
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 50, 10}));
    const std::vector<Invalidation> expected = {{Rect{0, 0, 50, 10}, false}};
    EXPECT_EQ(window.Pump(), expected);
    const Surface seen = window.Snapshot();
    ASSERT_EQ(seen.Width(), 50);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 50; ++x)
            ASSERT_EQ(seen.At(x, y), kBackground);
}

// A window nobody shows must not gather requests without end.
TEST(MemoryWindow, TooManyPendingErasuresBecomeOneWholeShow)
{
    MemoryWindow window(64, 64, kBackground);
    Paint(window, window.GetClientRect());
    for (int32_t i = 0; i < 40; ++i)
        window.Invalidate(Rect::FromSize(i, 0, 1, 1), true);
    const std::vector<Invalidation> expected = {{Rect{0, 0, 64, 64}, false}};
    EXPECT_EQ(window.Pump(), expected);
}

TEST(LiveWindowHandle, YieldsNothingOnceTheHostLetsTheWindowGo)
{
    auto window = std::make_shared<MemoryWindow>(10, 10);
    const LiveWindowHandle handle = window;
    {
        const std::shared_ptr<LiveWindow> painting = handle.lock();
        ASSERT_NE(painting, nullptr);
        window.reset(); // the host closes it during a paint: the paint finishes on a live window
        EXPECT_EQ(painting->GetClientRect(), (Rect{0, 0, 10, 10}));
    }
    EXPECT_EQ(handle.lock(), nullptr);
}

} // namespace
