/*
 * Tests FramePainter by painting frames into an in-memory window. Each paint holds the display
 * lock, paints a frame filled with a known pattern, and the test then pumps the window's
 * invalidation requests and reads its pixels back. The painter is built on the fixture's settings,
 * and tests change Stretch, MaintainAspectRatio and Overlay between paints and expect the next
 * paint to follow them. Layout cases check where the picture lands, which border strips are
 * erased, and only when the layout changes. They also check the colours at the picture's corners.
 * Other tests cover row orders and colour codings, overlay key colour, missing display objects or
 * window, repaints of the last frame, preparing for an output, and overlay sizing.
 */
#include "PaintFrames.h"
#include "acquisition/FramePainter.h"
#include "core/Exception.h"
#include "platform/paint/MemoryWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace CVynUSB3 {
namespace {

using Platform::Color;
using Platform::Invalidation;
using Platform::MemoryWindow;
using Platform::Rect;
using Testing::BitmapDescriptor;
using Testing::ExpectedColor;
using Testing::FillPattern;

// Client background; every border strip must read back as this after it is erased.
constexpr Color kBackground = 0x00123456;

// Erase requests (borders) in pump order; Shown below keeps the others, the picture areas.
std::vector<Rect> Erased(const std::vector<Invalidation>& requests)
{
    std::vector<Rect> areas;
    for (const Invalidation& request : requests)
        if (request.Erase)
            areas.push_back(request.Area);
    return areas;
}

std::vector<Rect> Shown(const std::vector<Invalidation>& requests)
{
    std::vector<Rect> areas;
    for (const Invalidation& request : requests)
        if (!request.Erase)
            areas.push_back(request.Area);
    return areas;
}

class FramePainterTest : public ::testing::Test {
protected:
    // A window of the client size, with display objects.
    void Open(int32_t clientWidth, int32_t clientHeight)
    {
        // The window is set before CreateDisplayObjects, because
        // SkipsWithoutDisplayObjectsOrWindow shows that no objects are made without one.
        window = std::make_shared<MemoryWindow>(clientWidth, clientHeight, kBackground);
        painter.SetLiveWindow(window);
        painter.CreateDisplayObjects();
    }

    static std::unique_ptr<Buffer> Frame(uint64_t width, uint64_t height, ColorCoding coding = ColorCoding::BGR24,
                                         LineOrder order = LineOrder::TopToBottom)
    {
        // FillPattern lets ExpectedColor give the colour of any frame pixel, for every coding and
        // line order.
        auto frame = std::make_unique<Buffer>(BitmapDescriptor(width, height, coding, order));
        FillPattern(*frame);
        return frame;
    }

    void Paint(const Buffer& frame)
    {
        // The lock is held only for this PaintFrame call, the way a live paint holds it.
        auto lock = painter.LockDisplay();
        painter.PaintFrame(frame);
    }

    // Declared before painter so it exists when painter is built from it.
    LiveDisplaySettings settings;
    FramePainter painter{settings};
    std::shared_ptr<MemoryWindow> window;
};

struct LayoutCase {
    const char* name;
    int32_t frameWidth, frameHeight, clientWidth, clientHeight;
    bool stretch, maintainAspectRatio;
    // The borders are the strips expected to be erased; they may overlap at the corners.
    Rect picture; // as painted, before the window clips it
    std::vector<Rect> borders;
};

class FramePainterLayoutTest : public FramePainterTest, public ::testing::WithParamInterface<LayoutCase> {};

// The first paint erases each border and shows the visible picture. Painting the same frame again
// sends only the visible area, without erasing.
TEST_P(FramePainterLayoutTest, PlacesScalesAndErasesTheBordersOnlyWhenTheLayoutChanges)
{
    const LayoutCase& c = GetParam();
    settings.Stretch = c.stretch;
    settings.MaintainAspectRatio = c.maintainAspectRatio;
    Open(c.clientWidth, c.clientHeight);
    const auto frame = Frame(c.frameWidth, c.frameHeight);
    const Rect client{0, 0, c.clientWidth, c.clientHeight};
    // For OversizeClipped, {0, 0, 1000, 800} clipped to the 800 x 600 client gives {0, 0, 800,
    // 600}.
    const Rect visible = Platform::Intersect(c.picture, client);

    Paint(*frame);
    std::vector<Invalidation> first = window->Pump();
    std::vector<Rect> borders = Erased(first);
    std::vector<Rect> expected = c.borders;
    // The order of erase requests is not fixed, so both lists are sorted before they are compared.
    const auto byPosition = [](const Rect& a, const Rect& b) {
        return std::tie(a.Left, a.Top, a.Right, a.Bottom) < std::tie(b.Left, b.Top, b.Right, b.Bottom);
    };
    std::sort(borders.begin(), borders.end(), byPosition);
    std::sort(expected.begin(), expected.end(), byPosition);
    EXPECT_EQ(borders, expected);
    EXPECT_EQ(Shown(first), (std::vector<Rect>{visible}));

    Paint(*frame);
    EXPECT_EQ(window->Pump(), (std::vector<Invalidation>{Invalidation{visible, false}}));

    const Platform::Surface shown = window->Snapshot();
    // The picture's corners show the frame's corners; each border strip the background.
    const auto sourceOf = [&](int32_t x, int32_t y) {
        return ExpectedColor(*frame, static_cast<int32_t>(int64_t{x - c.picture.Left} * c.frameWidth / c.picture.Width()),
                             static_cast<int32_t>(int64_t{y - c.picture.Top} * c.frameHeight / c.picture.Height()));
    };
    for (const auto& [x, y] : {std::pair{visible.Left, visible.Top}, std::pair{visible.Right - 1, visible.Top},
                               std::pair{visible.Left, visible.Bottom - 1},
                               std::pair{visible.Right - 1, visible.Bottom - 1}})
        EXPECT_EQ(shown.At(x, y), sourceOf(x, y)) << x << ", " << y;
    for (const Rect& border : c.borders) {
        EXPECT_EQ(shown.At(border.Left, border.Top), kBackground);
        EXPECT_EQ(shown.At(border.Right - 1, border.Bottom - 1), kBackground);
    }
}

// Fitting examples. 640 x 480 into 1000 x 600 while keeping the aspect is limited by height, at
// 1.25, giving 800 x 600 centred at x = 100. 1000 x 200 into 500 x 400 is limited by width, at
// 0.5, giving 500 x 100 centred at y = 150. Unscaled frames are centred, and a frame larger than
// the client starts at the origin.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FramePainterLayoutTest,
    ::testing::Values(
        LayoutCase{"CentredUnscaled", 640, 480, 800, 600, false, true, Rect{80, 60, 720, 540},
                   {Rect{0, 0, 80, 600}, Rect{0, 0, 800, 60}, Rect{720, 0, 800, 600}, Rect{0, 540, 800, 600}}},
        LayoutCase{"StretchKeepingAspect", 640, 480, 1000, 600, true, true, Rect{100, 0, 900, 600},
                   {Rect{0, 0, 100, 600}, Rect{900, 0, 1000, 600}}},
        LayoutCase{"StretchToClient", 640, 480, 1000, 600, true, false, Rect{0, 0, 1000, 600}, {}},
        LayoutCase{"OversizeClipped", 1000, 800, 800, 600, false, true, Rect{0, 0, 1000, 800}, {}},
        LayoutCase{"ShrunkKeepingAspect", 1000, 200, 500, 400, true, true, Rect{0, 150, 500, 250},
                   {Rect{0, 0, 500, 150}, Rect{0, 250, 500, 400}}}),
    [](const auto& info) { return std::string(info.param.name); });

// 640 x 480 is centred at (80, 60), then 320 x 240 at (240, 180). The four new strips must be
// erased, although they lay inside the old picture.
TEST_F(FramePainterTest, ANewLayoutErasesTheNewBordersAgain)
{
    Open(800, 600);
    const auto frame = Frame(640, 480);
    Paint(*frame);
    window->Pump();
    const auto smaller = Frame(320, 240);
    Paint(*smaller);
    EXPECT_EQ(Erased(window->Pump()).size(), 4u);
    window->Pump();
    // (200, 150) lies inside the old picture, so it shows the background only if the new left
    // strip was erased.
    EXPECT_EQ(window->Snapshot().At(200, 150), kBackground); // left of the smaller picture at (240, 180)
}

struct OrderCase {
    const char* name;
    ColorCoding coding;
    LineOrder order;
};

class FramePainterRowOrderTest : public FramePainterTest, public ::testing::WithParamInterface<OrderCase> {};

// At 1:1 in a 12 x 6 client, every pixel must match the frame at the same coordinates, so
// bottom-up frames are turned upright.
TEST_P(FramePainterRowOrderTest, PaintsEveryCodingUpright)
{
    Open(12, 6);
    const auto frame = Frame(12, 6, GetParam().coding, GetParam().order);
    Paint(*frame);
    const Platform::Surface shown = window->Snapshot();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(shown.At(x, y), ExpectedColor(*frame, x, y)) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Codings, FramePainterRowOrderTest,
                         ::testing::Values(OrderCase{"Bgr24BottomUp", ColorCoding::BGR24, LineOrder::BottomToTop},
                                           OrderCase{"Bgr24TopDown", ColorCoding::BGR24, LineOrder::TopToBottom},
                                           OrderCase{"Mono8BottomUp", ColorCoding::Mono8, LineOrder::BottomToTop},
                                           OrderCase{"Bgra32BottomUp", ColorCoding::BGRA32, LineOrder::BottomToTop}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 8 x 6 frame is centred in the 16 x 12 client at (4, 3). Magenta overlay pixels let the frame
// show through, and any other colour replaces it.
TEST_F(FramePainterTest, OverlayShowsThroughEverywhereButOnItsKeyColour)
{
    settings.Overlay = true;
    Open(16, 12);
    const auto frame = Frame(8, 6, ColorCoding::BGR24, LineOrder::BottomToTop);

    // With overlay on but none refreshed yet, the frame alone is painted.
    Paint(*frame);
    EXPECT_EQ(window->Snapshot().At(4 + 5, 3 + 4), ExpectedColor(*frame, 5, 4));

    // A quarter-size overlay is scaled onto the picture (8 x 6 at (4, 3)):
    // its pixel (1, 1) covers the picture's pixels 2 and 3 of rows 2 and 3.
    Platform::Surface overlay(4, 3, Platform::kMagenta);
    constexpr Color kDrawn = 0x0000FF00;
    overlay.Set(1, 1, kDrawn);
    painter.OverlayRefresh(std::move(overlay));
    Paint(*frame);
    const Platform::Surface shown = window->Snapshot();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool drawn = (x == 2 || x == 3) && (y == 2 || y == 3);
            ASSERT_EQ(shown.At(4 + x, 3 + y), drawn ? kDrawn : ExpectedColor(*frame, x, y)) << x << ", " << y;
        }

    // Stretched to the whole client, through a memory surface made anew at
    // that size: the overlay pixel now covers 4 x 4 pixels.
    settings.Stretch = true;
    // Stretched, the picture fills 16 x 12 at scale 2, and the 4 x 3 overlay at scale 4. So
    // overlay (1, 1) covers 4..7, and client (8, 8) shows frame pixel (4, 4).
    Paint(*frame);
    const Platform::Surface stretched = window->Snapshot();
    EXPECT_EQ(stretched.At(4, 4), kDrawn);
    EXPECT_EQ(stretched.At(7, 7), kDrawn);
    EXPECT_EQ(stretched.At(8, 8), ExpectedColor(*frame, 4, 4));
    EXPECT_EQ(stretched.At(15, 11), ExpectedColor(*frame, 7, 5));
    settings.Stretch = false;

    // Overlay off paints straight into the window again, without it.
    settings.Overlay = false;
    Paint(*frame);
    EXPECT_EQ(window->Snapshot().At(4 + 2, 3 + 2), ExpectedColor(*frame, 2, 2));
}

// Without display objects, a paint neither invalidates nor draws.
TEST_F(FramePainterTest, SkipsWithoutDisplayObjectsOrWindow)
{
    Open(8, 6);
    const auto frame = Frame(8, 6);
    painter.ReleaseDisplayObjects();
    Paint(*frame);
    EXPECT_TRUE(window->Pump().empty());
    EXPECT_EQ(window->Snapshot().At(0, 0), kBackground);

    painter.CreateDisplayObjects();
    window.reset(); // the host let go of its window: it is never reached
    // After the host drops its window, the paint only has to return; nothing is checked.
    Paint(*frame);

    // With no live window, CreateDisplayObjects makes nothing.
    painter.SetLiveWindow({});
    painter.CreateDisplayObjects();
    EXPECT_FALSE(painter.HasDisplayObjects());
}

// PaintLiveControl must not wait for the display lock; the painting thread releases it only after
// done is set, which follows the call. When the lock is free, the call repaints the frame kept by
// Show.
TEST_F(FramePainterTest, PaintLiveControlRepaintsTheLastFrameUnlessAPaintIsInProgress)
{
    Open(8, 6);
    auto frame = Frame(8, 6);
    BufferSharedPtr shared(frame.release(), {});
    painter.Show(shared);
    // Resizing clears the window, so the later snapshot proves that the repaint drew the frame
    // again.
    window->SetClientSize(8, 6); // cleared, as a host's window after being covered
    window->Pump();

    std::promise<void> holding;
    std::promise<void> done;
    std::thread painting([&] {
        auto lock = painter.LockDisplay();
        holding.set_value();
        done.get_future().wait();
    });
    holding.get_future().wait();
    painter.PaintLiveControl();
    EXPECT_TRUE(window->Pump().empty());
    done.set_value();
    painting.join();

    painter.PaintLiveControl();
    window->Pump();
    EXPECT_EQ(window->Snapshot().At(7, 5), ExpectedColor(*shared, 7, 5));

    // Invalidating drops the frame and erases the window; nothing is left to repaint.
    painter.InvalidateLiveWindow();
    EXPECT_FALSE(painter.GetLastDisplayedFrame());
    EXPECT_EQ(window->Pump(), (std::vector<Invalidation>{Invalidation{Rect{0, 0, 8, 6}, true}}));
    painter.PaintLiveControl();
    EXPECT_TRUE(window->Pump().empty());
}

// A different coding or height in the output drops the last frame, and the same descriptor keeps
// it. Display objects are made for BGR24 and Mono8 bitmaps, and not for BGRA32 or RGB24.
TEST_F(FramePainterTest, PreparingForANewOutputDropsALastFrameOfAnotherLayoutAndMakesObjectsForPaintedCodings)
{
    const ImageDescriptor output = BitmapDescriptor(8, 6, ColorCoding::BGR24);
    window = std::make_shared<MemoryWindow>(8, 6, kBackground);
    painter.SetLiveWindow(window);
    const struct {
        ImageDescriptor output;
        ColorCoding bitmapColorCoding;
        bool keepsLastFrame;
        bool makesObjects;
    } cases[] = {
        {output, ColorCoding::BGR24, true, true},
        {BitmapDescriptor(8, 6, ColorCoding::Mono8), ColorCoding::Mono8, false, true},
        {BitmapDescriptor(8, 4, ColorCoding::BGR24), ColorCoding::BGR24, false, true},
        {output, ColorCoding::BGRA32, true, false},
        {output, ColorCoding::RGB24, true, false},
    };
    for (const auto& c : cases) {
        // Released each round, so HasDisplayObjects reflects only this PrepareDisplay call.
        painter.ReleaseDisplayObjects();
        painter.SetLastDisplayedFrame(BufferSharedPtr(Frame(8, 6).release(), {}));
        painter.PrepareDisplay(c.output, c.bitmapColorCoding);
        EXPECT_EQ(static_cast<bool>(painter.GetLastDisplayedFrame()), c.keepsLastFrame);
        EXPECT_EQ(painter.HasDisplayObjects(), c.makesObjects);
    }
}

TEST_F(FramePainterTest, OverlaysAreBlankAndSizedLikeThePicture)
{
    const Size output{640, 480};
    // Without a live window, MakeOverlay throws InvalidOperationException with this message, which
    // is rethrown for EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                painter.MakeOverlay(output);
            } catch (const InvalidOperationException& error) {
                EXPECT_STREQ(error.GetMessage(), L"Cannot draw overlay when LiveControl property is not set.");
                throw;
            }
        },
        InvalidOperationException);

    window = std::make_shared<MemoryWindow>(1000, 600, kBackground);
    painter.SetLiveWindow(window);
    const struct {
        bool stretch, maintainAspectRatio;
        int32_t width, height;
    } cases[] = {{false, true, 640, 480}, {true, true, 800, 600}, {true, false, 1000, 600}};
    for (const auto& c : cases) {
        settings.Stretch = c.stretch;
        settings.MaintainAspectRatio = c.maintainAspectRatio;
        const Platform::Surface overlay = painter.MakeOverlay(output);
        EXPECT_EQ(overlay.Width(), c.width);
        EXPECT_EQ(overlay.Height(), c.height);
        // The overlay starts filled with the magenta key colour, so a blank overlay hides nothing.
        EXPECT_EQ(overlay.At(c.width - 1, c.height - 1), Platform::kMagenta);
    }
}

} // namespace
} // namespace CVynUSB3
