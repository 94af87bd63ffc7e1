#include "api/FacadeState.h"
#include "api/PatternGen.h"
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

TEST(PatternGenFacade, EachReadIsANewObjectOverTheSameControl)
{
    VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated);
    VynUSB3::MatrixCamera camera;
    const auto first = camera.GetPatternGen();
    const auto second = camera.GetPatternGen();
    ASSERT_NE(first, second);
    auto& a = dynamic_cast<VynUSB3::Detail::PatternGenFacade&>(*first);
    auto& b = dynamic_cast<VynUSB3::Detail::PatternGenFacade&>(*second);
    EXPECT_EQ(&a.Control(), &b.Control());
    camera.Dispose();
    EXPECT_THROW(first->GetAvailable(), VynUSB3::InvalidOperationException);
}

} // namespace
} // namespace VynTest
