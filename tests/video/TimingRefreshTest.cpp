// What the camera recomputes at a value-setting command (the mode's rates,
// line period, packet size, shutter floor and the Shutter's range) must be
// what the library answers afterwards, from its cache, without a refresh.

#include "ModeCamera.h"

#include "controls/Control.h"
#include "controls/ControlInquiry.h"
#include "controls/Feature.h"
#include "core/XmlNode.h"
#include "sim/SimFeatureSet.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

constexpr auto kShutter = static_cast<uint32_t>(CVynUSB3::Feature::Shutter);

// Every value of the current mode that follows its timing, as the library
// holds it; ranges of a float Shutter as their bits.
struct TimingView {
    float frameRate = 0, minFrameRate = 0, maxFrameRate = 0;
    uint32_t linePeriod = 0, minLinePeriod = 0, maxLinePeriod = 0;
    uint16_t packetSize = 0, minPacketSize = 0, maxPacketSize = 0;
    uint32_t shutterFloor = 0, minShutterFloor = 0, maxShutterFloor = 0;
    uint32_t shutterMaximum = 0, shutter = 0;
    friend bool operator==(const TimingView&, const TimingView&) = default;
};

std::ostream& operator<<(std::ostream& out, const TimingView& v)
{
    return out << "rate " << v.frameRate << " [" << v.minFrameRate << ", " << v.maxFrameRate << "], line "
               << v.linePeriod << " [" << v.minLinePeriod << ", " << v.maxLinePeriod << "], packet " << v.packetSize
               << " [" << v.minPacketSize << ", " << v.maxPacketSize << "], floor " << v.shutterFloor << " ["
               << v.minShutterFloor << ", " << v.maxShutterFloor << "], shutter " << v.shutter << " max "
               << v.shutterMaximum;
}

// The cached values: with the register cache on none of these reads the camera.
TimingView Cached(ModeCamera& camera)
{
    PartialScanDescriptor& m = camera.Current();
    TimingView v;
    if (m.GetFrameRateAvailable())
        v.frameRate = m.GetFrameRate(), v.minFrameRate = m.GetMinFrameRate(), v.maxFrameRate = m.GetMaxFrameRate();
    if (m.GetLinePeriodAvailable())
        v.linePeriod = m.GetLinePeriod(), v.minLinePeriod = m.GetMinLinePeriod(),
        v.maxLinePeriod = m.GetMaxLinePeriod();
    if (m.GetPacketSizeAvailable())
        v.packetSize = m.GetPacketSize(), v.minPacketSize = m.GetMinPacketSize(),
        v.maxPacketSize = m.GetMaxPacketSize();
    if (m.GetShutterFloorAvailable())
        v.shutterFloor = m.GetShutterFloor();
    v.minShutterFloor = m.GetMinShutterFloor();
    v.maxShutterFloor = m.GetMaxShutterFloor();
    ControlInquiry& shutter = *camera.inquiry.GetInquiry(kShutter);
    Control& control = *camera.features.GetControl(kShutter);
    if (shutter.IsFloat()) {
        v.shutterMaximum = std::bit_cast<uint32_t>(shutter.GetMaxFloat());
        v.shutter = std::bit_cast<uint32_t>(control.GetValueFloat());
    } else {
        v.shutterMaximum = shutter.GetMax();
        v.shutter = control.GetValue();
    }
    return v;
}

// The same after reading everything from the camera again.
TimingView Fresh(ModeCamera& camera)
{
    camera.Current().RefreshAll(true);
    camera.inquiry.GetInquiry(kShutter)->RefreshFromDevice();
    camera.features.GetControl(kShutter)->Refresh();
    return Cached(camera);
}

struct TimingCase {
    const char* name;
    std::function<void(VideoController&)> change;
    std::function<void(VideoController&)> prepare = [](VideoController&) {};
};

class EveryTimingChange : public testing::TestWithParam<TimingCase> {};

// Each change makes the camera recompute the timing; the floor starts at
// its maximum so that a lower maximum also clamps it.
TEST_P(EveryTimingChange, LeavesTheCacheAsTheCameraRecomputedIt)
{
    const TimingCase& c = GetParam();
    ModeCamera camera(OneMode(RichMode()), RichPeripherals());
    VideoController& controller = camera.controller;
    c.prepare(controller);
    controller.SetShutterFloor(controller.GetMaxShutterFloor());
    const TimingView before = Fresh(camera);

    c.change(controller);
    const size_t mark = camera.Mark();
    const TimingView cached = Cached(camera);
    EXPECT_EQ(camera.Since(mark).size(), 0u) << "answered from the cache";
    const TimingView fresh = Fresh(camera);
    ASSERT_NE(fresh, before) << "the change moved nothing the camera recomputes";
    EXPECT_NE(fresh.maxShutterFloor, before.maxShutterFloor) << "the floor's maximum follows the frame period";
    EXPECT_EQ(cached, fresh);
}

std::string NameOf(const testing::TestParamInfo<TimingCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    VideoController, EveryTimingChange,
    testing::Values(
        // A smaller image: a shorter frame period, so a lower floor maximum.
        TimingCase{"ImageSize", [](VideoController& c) { c.SetImageSize({512, 256}); }},
        TimingCase{"ImageSizeY", [](VideoController& c) { c.SetImageSizeY(256); }},
        TimingCase{"VerticalBinning", [](VideoController& c) { c.SetVerticalBinning(2); }},
        TimingCase{"FrameCombinerSize", [](VideoController& c) { c.SetFrameCombinerSize(4); }},
        TimingCase{"ADCResolution", [](VideoController& c) { c.SetADCResolution(12); }},
        // With small packets the bytes per frame set the rate.
        TimingCase{"ColorCoding", [](VideoController& c) { c.SetColorCoding(ColorCoding::Mono16); },
                   [](VideoController& c) { c.SetPacketSize(16); }},
        TimingCase{"PacketSize", [](VideoController& c) { c.SetPacketSize(16); }},
        // Exposure and readout in turn: a longer frame period, and with it
        // a longer Shutter.
        TimingCase{"DisableOverlap", [](VideoController& c) { c.SetDisableOverlap(true); }}),
    NameOf);

bool ReadSince(ModeCamera& camera, size_t mark, uint32_t address)
{
    for (const Transaction& entry : camera.Since(mark))
        if (entry.kind == TransactionKind::ReadQuadlet && entry.address == address)
            return true;
    return false;
}

// Firmware of feature-table version 0 lists no readable or writable bits,
// which the library grants at open. A change after which it reads the
// Shutter's and AutoExposureLimit's inquiries again must keep them granted.
TEST(VideoController, OnVersionZeroFirmwareATimingChangeLeavesTheExposureFeaturesReadableAndWritable)
{
    using CVynUSB3::Feature;
    namespace SimIndex = CVynUSB3::Sim::FeatureIndex;
    const TimingCase changes[] = {
        {"VideoMode", [](VideoController& c) { c.SetVideoMode(1); }},
        {"PacketSize", [](VideoController& c) { c.SetPacketSize(16); }},
        {"ImageSize", [](VideoController& c) { c.SetImageSize({512, 256}); }},
        {"DisableOverlap", [](VideoController& c) { c.SetDisableOverlap(true); }},
    };
    for (const TimingCase& change : changes) {
        SCOPED_TRACE(change.name);
        ModeCamera camera(SimVideo{}, {}, true, {}, 0);
        const size_t mark = camera.Mark();
        change.change(camera.controller);
        for (Feature feature : {Feature::Shutter, Feature::AutoExposureLimit}) {
            ControlInquiry& inquiry = *camera.inquiry.GetInquiry(static_cast<uint32_t>(feature));
            ASSERT_TRUE(ReadSince(camera, mark, inquiry.GetInquiryAddress())) << "read again after the change";
            EXPECT_TRUE(camera.inquiry.GetFeatureReadCapability(feature));
            EXPECT_TRUE(camera.inquiry.GetFeatureWriteCapability(feature));
        }
        EXPECT_NO_THROW(camera.features.SetShutter(500));
        EXPECT_NO_THROW(camera.features.SetAutoExposureLimit(20000));
        CVynUSB3::Sim::FeatureRegisterModel& model = camera.camera.GetImageFeatures()->GetFeatures();
        EXPECT_EQ(model.GetAbsoluteValue(SimIndex::Shutter), 500u);
        EXPECT_EQ(model.GetAbsoluteValue(SimIndex::AutoExposureLimit), 20000u);
    }
}

// Two modes of the simulator's defaults: mode 0 with a line period, mode 1
// (a faster readout) with a frame rate and a packet size.
TEST(VideoModeSwitch, ShowsTheRatesTheCameraRunsAtInTheModeSwitchedTo)
{
    ModeCamera camera;
    VideoController& c = camera.controller;
    c.SetLinePeriod(c.GetMaxLinePeriod());
    c.SetVideoMode(1);
    c.SetFrameRate(c.GetMinFrameRate());
    const TimingView slowMode1 = Cached(camera);

    // Without PreserveRates the camera runs each mode it is switched to at
    // its largest rate and shortest line period.
    c.SetVideoMode(0);
    EXPECT_EQ(Cached(camera), Fresh(camera));
    EXPECT_EQ(c.GetLinePeriod(), c.GetMinLinePeriod());
    c.SetVideoMode(1);
    const TimingView back = Cached(camera);
    EXPECT_EQ(back, Fresh(camera));
    EXPECT_EQ(back.frameRate, back.maxFrameRate);
    EXPECT_NE(back.frameRate, slowMode1.frameRate);
    EXPECT_EQ(std::bit_cast<uint32_t>(c.GetFrameRate()), camera.Peek(1, SimBlock::FrameRate));
}

TEST(VideoModeSwitch, KeepsTheRatesOfAModeThatPreservesThem)
{
    ModeCamera camera;
    VideoController& c = camera.controller;
    c.SetPreserveRates(true);
    c.SetLinePeriod(c.GetMaxLinePeriod());
    c.SetVideoMode(1);
    c.SetVideoMode(0);
    EXPECT_EQ(c.GetLinePeriod(), c.GetMaxLinePeriod());
    EXPECT_EQ(Cached(camera), Fresh(camera));
}

// The "FrameRate" and "LinePeriod" a save stored for a mode (0 when absent).
std::pair<float, uint32_t> SavedRates(const Xml::XmlNode& element, const wchar_t* mode)
{
    List<const Xml::XmlNode*> modes;
    Xml::XmlNode::FindChildren(element.children, modes, L"VideoModeSettings");
    for (const Xml::XmlNode* settings : modes) {
        if (Xml::XmlNode::FindAttribute(*settings, L"Mode")->value != mode)
            continue;
        const Xml::XmlNode* rate = Xml::XmlNode::FindChild(settings->children, L"FrameRate");
        const Xml::XmlNode* line = Xml::XmlNode::FindChild(settings->children, L"LinePeriod");
        return {rate ? std::stof(rate->text) : 0.0f, line ? static_cast<uint32_t>(std::stoul(line->text)) : 0u};
    }
    ADD_FAILURE() << "no settings saved for a mode";
    return {};
}

// A save returns to the mode it started in: the camera runs it as before,
// and the file holds the rates it ran at, whichever mode comes first.
TEST(VideoModeSwitch, ASettingsSaveLeavesTheCurrentModesRatesAsTheyWere)
{
    for (uint8_t start : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(start));
        ModeCamera camera;
        VideoController& c = camera.controller;
        c.SetVideoMode(start);
        c.SetFrameRate(c.GetMinFrameRate());
        if (c.GetLinePeriodAvailable())
            c.SetLinePeriod(c.GetMaxLinePeriod());
        const TimingView before = Cached(camera);

        Xml::XmlNode element(L"VideoController");
        c.ToXml(element.children);
        EXPECT_EQ(c.GetVideoMode(), start);
        EXPECT_EQ(Cached(camera), before);
        EXPECT_EQ(Fresh(camera), before) << "the camera runs the mode as before the save";
        const auto [rate, line] = SavedRates(element, start == 0 ? L"0" : L"1");
        EXPECT_FLOAT_EQ(rate, before.frameRate);
        EXPECT_EQ(line, before.linePeriod);
    }
}

// Saving visits every mode: what it stores for a mode is what the camera
// runs there once switched to it, not what the library saw when it left it.
TEST(VideoModeSwitch, ASettingsSaveStoresTheRatesOfEachModeAsTheCameraHasThem)
{
    ModeCamera camera;
    VideoController& c = camera.controller;
    c.SetVideoMode(1);
    c.SetFrameRate(c.GetMinFrameRate());
    c.SetVideoMode(0);

    Xml::XmlNode element(L"VideoController");
    c.ToXml(element.children);
    List<const Xml::XmlNode*> modes;
    Xml::XmlNode::FindChildren(element.children, modes, L"VideoModeSettings");
    const Xml::XmlNode* mode1 = nullptr;
    for (const Xml::XmlNode* mode : modes)
        if (Xml::XmlNode::FindAttribute(*mode, L"Mode")->value == L"1")
            mode1 = mode;
    ASSERT_NE(mode1, nullptr);
    const Xml::XmlNode* saved = Xml::XmlNode::FindChild(mode1->children, L"FrameRate");
    ASSERT_NE(saved, nullptr);
    const float running = std::bit_cast<float>(camera.Peek(1, SimBlock::FrameRate));
    EXPECT_NEAR(std::stof(saved->text), running, running * 1e-5f);
    EXPECT_EQ(c.GetVideoMode(), 0);
}

} // namespace
