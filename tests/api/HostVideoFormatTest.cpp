// Built as a host is: only the public headers, linked to libvynusb3.so, on
// the library's simulated camera (chosen for the whole suite in
// HostCameraTest.cpp), which offers a full-sensor mode 0 and a faster
// half-size mode 1 without binning.
#include "VynUSB3/VynUSB3.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VynTestSupport::WaitUntil;

// Each test opens camera 0 in mode 0 and counts FormatChanged raises in `changes`. The count is
// atomic and polled through WaitUntil, because the tests wait for each raise instead of expecting
// it the moment a setter returns.
class HostVideoFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetCamera(0);
        // A test that left the camera out of mode 0 would fail here; TearDown sets mode 0 back for
        // this reason.
        ASSERT_EQ(camera.GetVideoMode(), 0);
        camera.FormatChanged().Add([this](VynUSB3::Interfaces::IVideoSource&, const VynUSB3::EventArgs&) { ++changes; });
    }
    // The simulated camera keeps its registers for the next test.
    void TearDown() override { camera.SetVideoMode(0); }

    VynUSB3::GenericCamera camera;
    std::atomic<int> changes{0};
};

TEST_F(HostVideoFormat, AModeSwitchRaisesFormatChangedOnceAndTheNewSizeAndRatesReadBack)
{
    const std::vector<VynUSB3::VideoModeDescriptor> modes = camera.GetAvailableVideoModes();
    // The simulated camera offers exactly modes 0 and 1, and mode 1 is the smaller one.
    ASSERT_EQ(modes.size(), 2u);
    ASSERT_EQ(modes[1].VideoMode, 1);
    const VynUSB3::ImageSize full = camera.GetImageSize();
    const float fullMaxRate = camera.GetMaxFrameRate();
    EXPECT_EQ(full, VynUSB3::ImageSize(modes[0].MaxImageSizeX, modes[0].MaxImageSizeY));

    camera.SetVideoMode(1);
    // Waits up to 20 s for the first raise, which may come after SetVideoMode has returned.
    ASSERT_TRUE(WaitUntil([&] { return changes.load() >= 1; }, 20s));
    EXPECT_EQ(camera.GetVideoMode(), 1);
    const VynUSB3::ImageSize half(modes[1].MaxImageSizeX, modes[1].MaxImageSizeY);
    EXPECT_LT(half.Width, full.Width);
    EXPECT_EQ(camera.GetImageSize(), half);
    EXPECT_EQ(camera.GetImageSizeX(), half.Width);
    EXPECT_EQ(camera.GetImageSizeY(), half.Height);
    // The smaller image of mode 1 allows a higher top rate than full size.
    EXPECT_GT(camera.GetMaxFrameRate(), fullMaxRate);
    EXPECT_GE(camera.GetFrameRate(), camera.GetMinFrameRate());
    EXPECT_LE(camera.GetFrameRate(), camera.GetMaxFrameRate());
    EXPECT_EQ(camera.GetFrameRateUnitInfo().Unit, "Hz");
    EXPECT_FALSE(camera.GetLinePeriodAvailable());
    EXPECT_FALSE(camera.GetBinningAvailable());
    // Mode 1 has no binning, so even reading binning throws InvalidOperationException naming the
    // mode.
    try {
        camera.GetHorizontalBinning();
        ADD_FAILURE() << "a mode without binning answered";
    } catch (const VynUSB3::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "Binning unavailable in video mode 1.");
    }
    // Neither the same mode again nor one the camera lacks is a change.
    camera.SetVideoMode(1);
    // Mode 7 is not offered and is refused as an argument named VideoMode; the message carries the
    // value given.
    try {
        camera.SetVideoMode(7);
        ADD_FAILURE() << "mode 7 accepted";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "VideoMode");
        EXPECT_STREQ(error.what(), "Invalid value for argument VideoMode: Unsupported video mode: 7.");
    }
    // Still one raise: setting mode 1 again and the refused mode 7 changed nothing.
    EXPECT_EQ(changes.load(), 1);

    // The packet size goes in KiB; a change of it is a format change too.
    const VynUSB3::UnitInfo packetUnit = camera.GetPacketSizeUnitInfo();
    // Base 2 and exponent 10 give a unit of 2^10 = 1024 bytes, so packet sizes are counted in KiB.
    EXPECT_EQ(packetUnit.Base, 2);
    EXPECT_EQ(packetUnit.Exponent, 10);
    const uint32_t packetSize = camera.GetPacketSize();
    // The current size must differ from the minimum, or setting the minimum would not be a change
    // to wait for.
    ASSERT_NE(packetSize, camera.GetMinPacketSize());
    camera.SetPacketSize(camera.GetMinPacketSize());
    // Each packet-size change adds one raise: 2 after shrinking to the minimum, 3 after restoring
    // it.
    ASSERT_TRUE(WaitUntil([&] { return changes.load() >= 2; }, 20s));
    EXPECT_EQ(camera.GetPacketSize(), camera.GetMinPacketSize());
    camera.SetPacketSize(packetSize);
    ASSERT_TRUE(WaitUntil([&] { return changes.load() >= 3; }, 20s));

    // The fourth raise is the return to mode 0, which must restore the full size and top rate
    // exactly.
    camera.SetVideoMode(0);
    ASSERT_TRUE(WaitUntil([&] { return changes.load() >= 4; }, 20s));
    EXPECT_EQ(camera.GetImageSize(), full);
    EXPECT_EQ(camera.GetMaxFrameRate(), fullMaxRate);
    EXPECT_EQ(changes.load(), 4);
}

TEST_F(HostVideoFormat, BinningValuesGoBothWaysAndOnlyTheLowByteOfAModeCounts)
{
    EXPECT_EQ(camera.GetAvailableBinningModes(),
              (std::vector{VynUSB3::BinningMode::Sum, VynUSB3::BinningMode::Average}));
    EXPECT_EQ(camera.GetAvailableBinningProperties(), std::vector{VynUSB3::BinningProperty::Centered});
    // Only the low byte is read: 0x101 is taken as 1, which reads back as Average.
    camera.SetBinningMode(static_cast<VynUSB3::BinningMode>(0x101));
    EXPECT_EQ(camera.GetBinningMode(), VynUSB3::BinningMode::Average);
    camera.SetEnabledBinningProperties({VynUSB3::BinningProperty::Centered});
    EXPECT_EQ(camera.GetEnabledBinningProperties(), std::vector{VynUSB3::BinningProperty::Centered});
    // An empty list clears every enabled property.
    camera.SetEnabledBinningProperties({});
    EXPECT_TRUE(camera.GetEnabledBinningProperties().empty());
    // Sum is restored because the simulated camera keeps its registers, and TearDown resets only
    // the mode.
    camera.SetBinningMode(VynUSB3::BinningMode::Sum);
}

// The video source's orientation settings read back; only the low byte of
// a flip counts.
TEST_F(HostVideoFormat, FlipRotationAndLineOrderReadBack)
{
    // 0x101 is taken by its low byte, 1, and reads back as Horizontal.
    camera.SetFlip(static_cast<VynUSB3::FlipMode>(0x101));
    EXPECT_EQ(camera.GetFlip(), VynUSB3::FlipMode::Horizontal);
    camera.SetRotate(VynUSB3::RotateMode::R180);
    EXPECT_EQ(camera.GetRotate(), VynUSB3::RotateMode::R180);
    camera.SetBitmapLineOrder(VynUSB3::LineOrder::BottomToTop);
    EXPECT_EQ(camera.GetBitmapLineOrder(), VynUSB3::LineOrder::BottomToTop);
    camera.SetFlip(VynUSB3::FlipMode::None);
    camera.SetRotate(VynUSB3::RotateMode::None);
    camera.SetBitmapLineOrder(VynUSB3::LineOrder::TopToBottom);
}

// On a closed camera: a value that passes its check reaches the camera,
// which refuses as closed; one that does not is refused with its own
// sentence and no parameter name before that.
TEST(HostVideoFormatValues, EnumerationValuesAreCheckedBeforeTheCamera)
{
    // This camera is never opened, so any value that passes its check fails at the device with
    // "Camera not connected."
    VynUSB3::LinearCamera camera; // no camera of its family
    const auto lineDelay = camera.GetLineDelay();
    const auto subsampling = camera.GetSubsamplingControl();
    using namespace VynUSB3;
    const auto field = [](uint32_t id) { return static_cast<ChunkDataField>(id); };
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // Where a case pairs a bad id with a good one, the good one shows that the check ran first.
    // 0x1FF has low byte 0xFF and is refused; 0x101 and 0x10B have valid low bytes and reach the
    // device. 0x20C has low byte 12 and is refused like 12 itself.
    const Case cases[] = {
        {"Invalid BinningMode id.", [&] { camera.SetBinningMode(static_cast<BinningMode>(2)); }},
        {"Invalid BinningMode id.", [&] { camera.SetBinningMode(static_cast<BinningMode>(0x1FF)); }},
        {"Camera not connected.", [&] { camera.SetBinningMode(static_cast<BinningMode>(0x101)); }},
        {"Invalid BinningMode id.",
         [&] { camera.SetEnabledBinningProperties({BinningProperty::Centered, static_cast<BinningProperty>(1)}); }},
        {"Camera not connected.", [&] { camera.SetEnabledBinningProperties({BinningProperty::Centered}); }},
        {"Invalid ExposureMode id.", [&] { camera.SetExposureMode(static_cast<ExposureMode>(3)); }},
        {"Camera not connected.", [&] { camera.SetExposureMode(ExposureMode::RollingShutter); }},
        {"Invalid PolarizedOutput id.", [&] { camera.SetPolarizedOutput(static_cast<PolarizedOutput>(14)); }},
        {"Camera not connected.", [&] { camera.SetPolarizedOutput(PolarizedOutput::VirtualAngle); }},
        {"Invalid ChunkDataField id.", [&] { camera.EnableChunkDataField(field(12)); }},
        {"Invalid ChunkDataField id.", [&] { camera.DisableChunkDataField(field(0x20C)); }},
        {"Invalid ChunkDataField id.", [&] { camera.SetEnabledChunkDataFields({field(0), field(12)}); }},
        {"Camera not connected.", [&] { camera.EnableChunkDataField(field(0x10B)); }},
        // The whole value counts here: 0x100 is not Forward.
        {"Invalid LineDelayDirection id.", [&] { lineDelay->SetDirection(static_cast<LineDelayDirection>(0x100)); }},
        {"Camera not connected.", [&] { lineDelay->SetDirection(LineDelayDirection::Reverse); }},
        {"Invalid BinningMode id.", [&] { subsampling->SetMode(static_cast<SubsamplingMode>(2)); }},
        {"Camera not connected.", [&] { subsampling->SetMode(SubsamplingMode::Average); }},
        {"Invalid FlipMode id.", [&] { camera.SetFlip(static_cast<FlipMode>(0x104)); }},
        {"Invalid RotateMode id.", [&] { camera.SetRotate(static_cast<RotateMode>(4)); }},
        {"Invalid LineOrder id.", [&] { camera.SetBitmapLineOrder(static_cast<LineOrder>(2)); }},
    };
    // A bad id throws ArgumentException, and a value that passes throws InvalidOperationException
    // from the closed camera. Each branch compares only the message.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message << ": nothing raised";
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.what(), c.message);
            // Enumeration refusals carry an empty parameter name, unlike the video-mode refusal,
            // which names VideoMode.
            EXPECT_EQ(error.ParamName(), "") << c.message;
        } catch (const InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
