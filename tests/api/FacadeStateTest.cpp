#include "api/FacadeState.h"
#include "api/LineDelay.h"
#include "api/PatternGen.h"
#include "api/SubsamplingControl.h"
#include "api/UsbBackendChoice.h"

#include "VynUSB3/Cameras.h"
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/GenericCamera.h"
#include "VynUSB3/UsbBackend.h"
#include "acquisition/VideoSource.h"
#include "cameras/GenericCamera.h"
#include "device/Device.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace VynTest {
namespace {

// A head's public side over an opened internal camera, as a second head's
// facade is built.
class HeadFacade : public ::testing::Test {
protected:
    void SetUp() override
    {
        static_cast<CVynUSB3::Sim::SimBus&>(*chosen.backend).FlushNotifications();
        internal.GetDevice().SetCamera(0);
    }

    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", CVynUSB3::DefaultSimulatedCamera());
    CVynUSB3::GenericCamera internal{chosen.backend};
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<VynUSB3::Detail::SourceState> head =
        std::make_shared<VynUSB3::Detail::SourceState>(internal.GetVideoSource(), alive, this);
};

TEST_F(HeadFacade, OverlayOffDropsTheBitmapAndTheNextRefreshMakesOne)
{
    VynUSB3::VideoSource source(head);
    const auto window = VynUSB3::LiveControl::CreateInMemory(80, 60);
    int paints = 0;
    source.OverlayPaint().Add([&](auto&, VynUSB3::OverlayPaintEventArgs&) { ++paints; });

    source.OverlayRefresh();
    EXPECT_FALSE(head->HasOverlayBitmap()); // no live control: nothing made, nothing raised
    EXPECT_EQ(paints, 0);

    source.SetLiveControl(window);
    source.SetOverlay(true);
    source.OverlayRefresh();
    EXPECT_TRUE(head->HasOverlayBitmap());
    source.SetOverlay(false);
    EXPECT_FALSE(head->HasOverlayBitmap());
    source.OverlayRefresh();
    EXPECT_TRUE(head->HasOverlayBitmap());
    EXPECT_EQ(paints, 2);
}

// A handler that grows or shrinks the pixels it was given: the surface is
// filled to its own size, no further, and the next paint gets that size.
TEST_F(HeadFacade, AnOverlayHandlerThatResizesThePixelsWritesNoFurtherThanTheSurface)
{
    VynUSB3::VideoSource source(head);
    const auto window = VynUSB3::LiveControl::CreateInMemory(80, 60);
    source.SetLiveControl(window);
    source.SetOverlay(true);
    std::vector<size_t> sizesGiven;
    VynUSB3::OverlaySurface* painted = nullptr;
    bool grow = true;
    source.OverlayPaint().Add([&](auto&, VynUSB3::OverlayPaintEventArgs& args) {
        painted = &args.Graphics;
        const size_t given = args.Graphics.Pixels.size();
        sizesGiven.push_back(given);
        args.Graphics.Pixels.resize(grow ? given + 4096 : given / 2, 0x00123456);
    });
    for (const bool growing : {true, false}) {
        grow = growing;
        source.OverlayRefresh();
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(painted->Pixels.size(), sizesGiven.front()) << growing;
    }
    source.OverlayRefresh();
    ASSERT_EQ(sizesGiven.size(), 3u);
    EXPECT_GT(sizesGiven.front(), 0u);
    EXPECT_EQ(sizesGiven[1], sizesGiven.front());
    EXPECT_EQ(sizesGiven[2], sizesGiven.front());
}

// The facade of a head the camera owns: disposing it only silences its
// events; the head goes on.
TEST_F(HeadFacade, DisposingTheHeadsFacadeLeavesTheHead)
{
    {
        VynUSB3::VideoSource source(head);
        source.SetImageTimeout(1234);
        source.Dispose();
        source.Dispose();
    }
    EXPECT_EQ(internal.GetVideoSource().GetImageTimeout(), 1234u);
}

// An internal frame event is raised on its dispatcher only while a host
// follows the public one.
TEST_F(HeadFacade, InternalEventsAreRaisedOnlyWhileAHostHandlerIsAdded)
{
    CVynUSB3::VideoSourceEvents& events = internal.GetVideoSource().GetEvents();
    {
        VynUSB3::VideoSource source(head);
        EXPECT_FALSE(events.frameAcquired.HasCallback());
        EXPECT_FALSE(events.rawFrameAcquired.HasCallback());
        const VynUSB3::EventToken token = source.FrameAcquired().Add([](auto&, auto&) {});
        EXPECT_TRUE(events.frameAcquired.HasCallback());
        EXPECT_FALSE(events.rawFrameAcquired.HasCallback());
        source.FrameAcquired().Remove(token);
        EXPECT_FALSE(events.frameAcquired.HasCallback());
        source.FrameAcquired().Add([](auto&, auto&) {});
        source.Dispose();
        // Whatever a host does with the disposed facade no longer reaches the event.
        source.FrameAcquired().Add([](auto&, auto&) {});
    }
    EXPECT_FALSE(events.frameAcquired.HasCallback());
    EXPECT_TRUE(events.frameAcquired.IsHandlerWanted());
}

// Two reads: two objects over the one control; the first is returned.
template <class Facade, class Read>
auto ExpectNewObjectsOverOneControl(Read read)
{
    const auto first = read();
    const auto second = read();
    EXPECT_NE(first, second);
    EXPECT_EQ(&dynamic_cast<Facade&>(*first).Control(), &dynamic_cast<Facade&>(*second).Control());
    return first;
}

TEST(VideoControlObjects, EachReadIsANewObjectOverTheSameControlAndRefusesOnceTheCameraIsDisposed)
{
    VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated);
    VynUSB3::MatrixCamera camera;
    const auto patternGen =
        ExpectNewObjectsOverOneControl<VynUSB3::Detail::PatternGenFacade>([&] { return camera.GetPatternGen(); });
    const auto lineDelay =
        ExpectNewObjectsOverOneControl<VynUSB3::Detail::LineDelayFacade>([&] { return camera.GetLineDelay(); });
    const auto subsampling = ExpectNewObjectsOverOneControl<VynUSB3::Detail::SubsamplingFacade>(
        [&] { return camera.GetSubsamplingControl(); });
    camera.Dispose();
    EXPECT_THROW(patternGen->GetAvailable(), VynUSB3::InvalidOperationException);
    EXPECT_THROW(lineDelay->GetAvailable(), VynUSB3::InvalidOperationException);
    EXPECT_THROW(subsampling->GetAvailableModes(), VynUSB3::InvalidOperationException);
}

} // namespace
} // namespace VynTest
