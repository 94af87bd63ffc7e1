#include "FullCamera.h"
#include "SimulatedCamera.h"

#include "controls/FeatureRegisters.h"
#include "controls/ILightMeterRegion.h"
#include "controls/ISequencerGuard.h"
#include "controls/LegacyLutIndexControl.h"
#include "core/Exception.h"
#include "sim/SimFeatureSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace VynControlsTest;
namespace Start = CVynUSB3::Sim::FullSetStart;
namespace Index = CVynUSB3::Sim::FeatureIndex;
namespace Reg = CVynUSB3::Sim::FeatureRegister;

namespace {

// Revisions 0 and 1 take the legacy LUT index path, and 2 takes the newer one.
constexpr uint16_t kRevisions[] = {0, 1, 2};

// Control 12 is the LUT index. The cast succeeds only when the controller built the legacy control
// type for it.
bool IsLegacyLutIndex(FeatureController& controller)
{
    return dynamic_cast<LegacyLutIndexControl*>(controller.GetControl(12).Get()) != nullptr;
}

// A sequencer that refuses every change while told to, as an enabled
// sequencer does during acquisition.
class SequencerStandIn : public ISequencerGuard {
public:
    // Each name is recorded before the refusal check, so a test can count how often the guard was
    // consulted, refused calls included.
    void CheckCanChange(const wchar_t* settingName) override
    {
        asked.emplace_back(settingName);
        if (refusing)
            throw InvalidOperationException(String(L"Cannot change ") + settingName +
                                            L" during acquisition when sequencer is enabled.");
    }
    void OnAcquisitionStopped() override {}
    // The test switches this between calls to turn refusal on and off without detaching the guard.
    bool refusing = false;
    std::vector<std::wstring> asked;
};

// HasLightMeterROI reports offered. The region vector holds start x, start y, size x and size y in
// that order, so each single setter overwrites exactly one slot.
class LightMeterStandIn : public ILightMeterRegion {
public:
    bool HasLightMeterROI() override { return offered; }
    void SetLightMeterROI(uint16_t x, uint16_t y, uint16_t w, uint16_t h) override { region = {x, y, w, h}; }
    void SetLightMeterROIStartX(uint16_t value) override { region[0] = value; }
    uint16_t GetLightMeterROIStartX() override { return region[0]; }
    void SetLightMeterROIStartY(uint16_t value) override { region[1] = value; }
    uint16_t GetLightMeterROIStartY() override { return region[1]; }
    void SetLightMeterROISizeX(uint16_t value) override { region[2] = value; }
    uint16_t GetLightMeterROISizeX() override { return region[2]; }
    void SetLightMeterROISizeY(uint16_t value) override { region[3] = value; }
    uint16_t GetLightMeterROISizeY() override { return region[3]; }

    bool offered = true;
    std::vector<uint16_t> region{0, 0, 0, 0};
};

} // namespace

// Every feature must come up at the simulator's starting value on each revision, whichever LUT
// index control was chosen.
TEST(FeatureController, EachRevisionGetsItsLutIndexControlAndEveryFeatureItsStartingValue)
{
    for (uint16_t revision : kRevisions) {
        SCOPED_TRACE(revision);
        FullCamera camera(revision);
        FeatureController& features = camera.controller;
        // True for revisions 0 and 1 only.
        EXPECT_EQ(IsLegacyLutIndex(features), revision < 2);
        // Before revision 2 the index has no inquiry word of its own: it
        // can be read and written as Gamma can.
        EXPECT_TRUE(camera.inquiry.GetFeatureReadCapability(Feature::LutIndex));
        EXPECT_TRUE(camera.inquiry.GetFeatureWriteCapability(Feature::LutIndex));
        EXPECT_EQ(features.GetLutIndex(), Start::LutIndex);
        EXPECT_EQ(features.GetLuma(), Start::Luma) << "present from revision 0 on through the Shutter's auto mode";
        EXPECT_EQ(features.GetGamma(), Start::Gamma);
        EXPECT_TRUE(features.GetGammaEnabled());
        EXPECT_EQ(features.GetBrightness(), Start::Brightness);
        EXPECT_EQ(features.GetShutter(), Start::ShutterMicroseconds);
        EXPECT_EQ(features.GetWhiteBalanceUB(), Start::WhiteBalanceUB);
        EXPECT_EQ(features.GetWhiteBalanceVR(), Start::WhiteBalanceVR);
        EXPECT_EQ(features.GetPolarizedSaturationThresholdMin(), Start::ThresholdMin);
        EXPECT_EQ(features.GetPolarizedSaturationThresholdMax(), Start::ThresholdMax);
        // 42.5 is the simulator's starting temperature, compared with float tolerance.
        EXPECT_FLOAT_EQ(features.GetTemperature(), 42.5f);
        EXPECT_TRUE(camera.inquiry.GetColorCorrectionMatrixAvailable()) << "answered through the controller";
        EXPECT_FALSE(features.GetColorCorrectionMatrixEnabled());
        // The matrix starts as the 3x3 identity, given as nine coefficients.
        EXPECT_EQ(features.GetColorCorrectionMatrix(), (Array<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    }
}

// Each Open on the same camera chooses the control anew. The sequence 2, 1, 0, 2 also covers
// switching back from the legacy control to the newer one.
TEST(FeatureController, EachOpenChoosesTheLutIndexControlByTheFeatureTableVersion)
{
    FullCamera camera(1);
    const struct {
        uint16_t version;
        bool legacy;
    } opens[] = {{2, false}, {1, true}, {0, true}, {2, false}};
    for (const auto& open : opens) {
        camera.Open(open.version);
        EXPECT_EQ(IsLegacyLutIndex(camera.controller), open.legacy) << open.version;
    }
}

// A setter writes, then re-reads the features the camera moved with it: the
// getters (cache on) show the moved values, and the log shows the re-reads
// of the dependents' control registers after the write, in their order.
TEST(FeatureController, SettersReReadTheFeaturesTheCameraMovesWithThem)
{
    // what names the case in the trace, and set performs the change. reread lists the dependents
    // whose control registers must be read back, in that order. check inspects the cached values
    // afterwards.
    struct Case {
        const char* what;
        std::function<void(FeatureController&)> set;
        std::vector<Feature> reread;
        std::function<void(FeatureController&)> check;
    };
    const Case cases[] = {
        {"Shutter value",
         [](FeatureController& f) { f.SetShutter(20000); },
         {Feature::HighResFramePeriod, Feature::HighResLinePeriod, Feature::HighResShutter},
         [](FeatureController& f) {
             // A Shutter of 20000 microseconds reads back as 0.02 seconds in the high-resolution
             // shutter.
             EXPECT_FLOAT_EQ(f.GetHighResShutter(), 0.02f);
             EXPECT_FLOAT_EQ(f.GetHighResFramePeriod(), 0.028f);
         }},
        {"Gamma off",
         [](FeatureController& f) { f.SetGammaEnabled(false); },
         {Feature::LutIndex},
         [](FeatureController& f) { EXPECT_EQ(f.GetLutIndex(), 0u) << "linear while off"; }},
        {"white balance on",
         [](FeatureController& f) { f.SetFeatureOn(Feature::WhiteBalance, true); },
         {Feature::WhiteBalanceRed, Feature::WhiteBalanceGreen, Feature::WhiteBalanceBlue},
         [](FeatureController& f) {
             // The simulator derives the channel gains from the pair: red is twice VR, blue twice
             // UB, and green their sum. A VR of 500 and a UB of 700 would give 1000, 1400 and
             // 1200.
             EXPECT_EQ(f.GetWhiteBalanceRed(), 2 * Start::WhiteBalanceVR);
             EXPECT_EQ(f.GetWhiteBalanceGreen(), Start::WhiteBalanceVR + Start::WhiteBalanceUB);
             EXPECT_EQ(f.GetWhiteBalanceBlue(), 2 * Start::WhiteBalanceUB);
         }},
        {"matrix on",
         [](FeatureController& f) { f.SetColorCorrectionMatrixEnabled(true); },
         {Feature::Saturation, Feature::Hue, Feature::Brightness, Feature::Contrast},
         [](FeatureController& f) {
             EXPECT_TRUE(f.GetColorCorrectionMatrixEnabled());
             // These are the values the simulator moves the four features to when the matrix goes
             // on. The controller learns them only through the re-reads.
             EXPECT_EQ(f.GetSaturation(), 127u);
             EXPECT_EQ(f.GetHue(), 127u);
             EXPECT_EQ(f.GetBrightness(), 511u);
             EXPECT_EQ(f.GetContrast(), 127u);
         }},
    };
    for (uint16_t revision : kRevisions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", revision " + std::to_string(revision));
            FullCamera camera(revision);
            FeatureController& features = camera.controller;
            // Addresses are collected before the setter runs, in the order reread lists them, so
            // the comparison below checks order too.
            std::vector<uint32_t> dependents;
            for (Feature feature : c.reread)
                dependents.push_back(features.GetControl(static_cast<uint32_t>(feature))->GetRegisterAddress());

            const size_t mark = camera.Mark();
            c.set(features);
            const std::vector<Transaction> log = camera.Since(mark);
            // Index of the final write. If no write is logged it stays 0, and the whole log is
            // scanned.
            size_t lastWrite = 0;
            for (size_t k = 0; k < log.size(); ++k)
                if (log[k].IsWrite())
                    lastWrite = k;
            std::vector<uint32_t> reread;
            // Only reads after the final write count, and reads of other addresses are skipped.
            // The equality therefore pins which dependents are read, their order, and that none is
            // read twice.
            for (size_t k = lastWrite; k < log.size(); ++k)
                if (log[k].kind == TransactionKind::ReadQuadlet &&
                    std::find(dependents.begin(), dependents.end(), log[k].address) != dependents.end())
                    reread.push_back(log[k].address);
            EXPECT_EQ(reread, dependents);
            c.check(features);
        }
    }
}

// Gain, the edge-detection switch and the UB pair setter move nothing else in the camera, so none
// of them may read back.
TEST(FeatureController, TheOtherSettersAndThePairAccessorsReReadNothing)
{
    FullCamera camera(2);
    FeatureController& features = camera.controller;
    const size_t mark = camera.Mark();
    features.SetGain(200);
    features.SetFeatureOn(Feature::EdgeDetectionThreshold, true);
    features.SetWhiteBalanceUB(700); // the pair accessors bypass the generic setters
    // Every logged transaction must be a write. A single read from any of the three calls fails
    // here and prints its address.
    for (const Transaction& entry : camera.Since(mark))
        EXPECT_TRUE(entry.IsWrite()) << std::hex << entry.address;
    // 1024 is the simulator's starting red gain. The UB write through the pair accessor left it
    // untouched.
    EXPECT_EQ(features.GetWhiteBalanceRed(), 1024u) << "the channel gains were not touched";
}

// An integer Shutter write re-reads each of the three high-resolution timing controls once. A
// float Shutter write reads none of them.
TEST(FeatureController, OnlyAnIntegerShutterValueReReadsTheTimings)
{
    constexpr uint32_t manual = Reg::Readable | Reg::Writable;
    // Each timing feature is read-only, so only reads of its control register can appear in the
    // log.
    const auto timing = [](uint8_t index) { return SimFeature::Float(index, 0.0f, 2.0f, 0.5f, Reg::Readable); };
    struct Case {
        SimFeature shutter;
        std::function<void(FeatureController&)> set;
        bool rereads;
    };
    const Case cases[] = {
        {SimFeature::Integer(Index::Shutter, 1, 4000, 100, manual),
         [](FeatureController& f) { f.SetFeatureValue(Feature::Shutter, 200); }, true},
        {SimFeature::Float(Index::Shutter, 0.0f, 1.0f, 0.1f, manual),
         [](FeatureController& f) { f.SetFeatureValueFloat(Feature::Shutter, 0.25f); }, false},
    };
    for (const Case& c : cases) {
        SmallCamera camera({c.shutter, timing(Index::HighResShutter), timing(Index::HighResFramePeriod),
                            timing(Index::HighResLinePeriod)});
        c.set(camera.controller);
        size_t timingReads = 0;
        // The count runs over the whole log, not from a mark. The 0 expected in the float case
        // therefore also requires that building the camera reads none of these control registers.
        for (const Transaction& entry : camera.sim.camera.GetLog().GetEntries())
            for (uint8_t index : {Index::HighResShutter, Index::HighResFramePeriod, Index::HighResLinePeriod})
                if (entry.IsRead() && entry.address == Reg::ControlAddress(index))
                    ++timingReads;
        EXPECT_EQ(timingReads, c.rereads ? 3u : 0u) << c.shutter.IsFloat();
    }
}

// A refused change must fail before any transaction, and the guard's message must pass through
// unchanged.
TEST(FeatureController, TheSequencerGuardsSequencerManagedFeaturesBeforeTheIdCheckAndTheWrite)
{
    FullCamera camera(2);
    FeatureController& features = camera.controller;
    // No guard is attached yet, so this write goes through. It sets the value the refused calls
    // below must leave alone.
    features.SetGain(300); // no sequencer: no guard
    SequencerStandIn sequencer;
    features.SetSequencer(&sequencer);
    sequencer.refusing = true;

    const size_t mark = camera.Mark();
    // Value, auto mode and one-push all go through the guard for Gain.
    const std::function<void()> refused[] = {
        [&] { features.SetGain(400); },
        [&] { features.SetFeatureAuto(Feature::Gain, true); },
        [&] { features.FeatureOnePush(Feature::Gain); },
    };
    for (const auto& set : refused)
        ExpectError<InvalidOperationException>(set, L"Cannot change Gain during acquisition when sequencer is enabled.");
    EXPECT_TRUE(camera.Since(mark).empty()) << "nothing written or read";
    EXPECT_EQ(features.GetGain(), 300u);

    // Features the sequencer does not manage, and the pair accessors, pass.
    features.SetBrightness(90);
    features.SetWhiteBalanceUB(600);
    // Exactly three questions are recorded, all for Gain, one per refused call. Brightness and the
    // UB pair setter never consulted the guard.
    EXPECT_EQ(sequencer.asked, (std::vector<std::wstring>(3, L"Gain")));

    sequencer.refusing = false;
    features.SetGain(400);
    EXPECT_EQ(features.GetGain(), 400u);
    // With the guard passing, an id past the feature table fails with its own error instead.
    ExpectError<InvalidOperationException>([&] { features.SetFeatureValue(static_cast<Feature>(27), 1); },
                                           L"Array bound exceeded.");
}

// The model is changed behind the controller's back. Refresh must pick up Gain and leave
// Brightness at its cached copy.
TEST(FeatureController, ARefreshAfterASequencerPageReReadsOnlySequencerManagedFeatures)
{
    FullCamera camera(2);
    FeatureController& features = camera.controller;
    EXPECT_EQ(features.GetGain(), 100u);
    // Keeps every bit outside the value field and puts 777 into it. The same is done for
    // Brightness with 5.
    camera.Model().SetControl(Index::Gain, (camera.Model().GetControl(Index::Gain) & ~Reg::ValueMask) | 777);
    camera.Model().SetControl(Index::Brightness, (camera.Model().GetControl(Index::Brightness) & ~Reg::ValueMask) | 5);
    features.Refresh();
    EXPECT_EQ(features.GetGain(), 777u);
    EXPECT_EQ(features.GetBrightness(), Start::Brightness) << "not managed: the copy stays";
}

// With the cache on, every getter answers from copies, including the matrix and offset arrays, so
// the log must stay empty on every revision.
TEST(FeatureController, GettersWithTheCacheOnCostNoTransaction)
{
    for (uint16_t revision : kRevisions) {
        SCOPED_TRACE(revision);
        FullCamera camera(revision);
        FeatureController& f = camera.controller;
        const size_t mark = camera.Mark();
        const std::function<uint32_t()> getters[] = {
            [&] { return f.GetBrightness(); },     [&] { return f.GetContrast(); },
            [&] { return f.GetSharpness(); },      [&] { return f.GetHue(); },
            [&] { return f.GetSaturation(); },     [&] { return f.GetGamma(); },
            [&] { return f.GetLutIndex(); },       [&] { return f.GetShutter(); },
            [&] { return f.GetGain(); },           [&] { return f.GetAutoExposureLimit(); },
            [&] { return f.GetAutoExposureRef(); }, [&] { return f.GetDigitalGain(); },
            [&] { return f.GetCDSGain(); },        [&] { return f.GetMaxFullWellCapacity(); },
            [&] { return f.GetEdgeDetectionThreshold(); }, [&] { return f.GetWhiteBalanceRed(); },
            [&] { return f.GetWhiteBalanceGreen(); }, [&] { return f.GetWhiteBalanceBlue(); },
            [&] { return f.GetWhiteBalanceUB(); }, [&] { return f.GetWhiteBalanceVR(); },
            [&] { return f.GetPolarizedSaturationThresholdMin(); },
            [&] { return f.GetPolarizedSaturationThresholdMax(); },
            [&] { return uint32_t{f.GetGammaEnabled()}; }, [&] { return uint32_t{f.GetAutoExposure()}; },
            [&] { return uint32_t{f.GetColorCorrectionMatrixEnabled()}; },
            [&] { return static_cast<uint32_t>(f.GetColorCorrectionMatrix().Count()); },
            [&] { return static_cast<uint32_t>(f.GetColorCorrectionOffset().Count()); },
        };
        // Results are discarded: only the absence of transactions matters here.
        for (const auto& get : getters)
            get();
        EXPECT_TRUE(camera.Since(mark).empty());
    }
}

// On revision 1 the index and Gamma share one control register. Each write must keep the other's
// bits, in whichever order they are set.
TEST(FeatureController, GammaAndTheLegacyLutIndexKeepEachOthersBitsWithTheCacheOn)
{
    FullCamera camera(1);
    FeatureController& features = camera.controller;
    features.SetLutIndex(3);
    features.SetGamma(60);
    features.SetLutIndex(4);
    // The index sits in bits 12 and up and Gamma in the low bits: 4 << 12 | 60 is 16384 + 60 =
    // 16444.
    EXPECT_EQ(camera.Model().GetControl(Index::Gamma) & 0xFFFFFF, 4u << 12 | 60);
    EXPECT_EQ(features.GetGamma(), 60u);
    EXPECT_EQ(features.GetLutIndex(), 4u);
    // Gamma off and on again: the camera moves the index and brings it back.
    features.SetGammaEnabled(false);
    EXPECT_EQ(features.GetLutIndex(), 0u);
    features.SetGammaEnabled(true);
    EXPECT_EQ(features.GetLutIndex(), 4u);
    EXPECT_EQ(features.GetGamma(), 60u);
}

// Switching Gamma off makes the camera set the LUT index to 0 in the
// register that both controls cache: a later Gamma write must not send the
// old index back, and switching Gamma on again brings the camera's own back.
TEST(FeatureController, AGammaWriteAfterGammaOffLeavesTheLutIndexTheCameraSet)
{
    constexpr uint16_t kLegacyRevisions[] = {0, 1};
    for (uint16_t revision : kLegacyRevisions) {
        SCOPED_TRACE(revision);
        FullCamera camera(revision);
        FeatureController& features = camera.controller;
        // Bits 12 to 23 of Gamma's register hold the index as the camera itself keeps it.
        const auto lutInCamera = [&] { return (camera.Model().GetControl(Index::Gamma) >> 12) & 0xFFFu; };
        features.SetLutIndex(3);
        features.SetGammaEnabled(false);
        EXPECT_EQ(features.GetLutIndex(), 0u);

        // This Gamma write must carry the camera's index 0, not the 3 cached before Gamma went
        // off.
        features.SetGamma(50);
        EXPECT_EQ(lutInCamera(), 0u);
        EXPECT_EQ(features.GetLutIndex(), 0u);
        EXPECT_EQ(features.GetGamma(), 50u);

        features.SetGammaEnabled(true);
        // The camera restores 3 on its own, and the controller's cached index must follow it.
        EXPECT_EQ(lutInCamera(), 3u);
        EXPECT_EQ(features.GetLutIndex(), 3u);
        EXPECT_EQ(features.GetGamma(), 50u);
    }
}

// On every revision, the set point copies the current Luma into the value field of
// AutoExposureRef.
TEST(FeatureController, AutoExposureRefSetPointTakesTheCurrentLuma)
{
    for (uint16_t revision : kRevisions) {
        FullCamera camera(revision);
        camera.controller.AutoExposureRefSetPoint();
        EXPECT_EQ(camera.Model().GetControl(Index::AutoExposureRef) & Reg::ValueMask, Start::Luma) << revision;
    }
}

// The region is usable only when a region object is attached and it offers one. Otherwise every
// accessor throws a message naming itself.
TEST(FeatureController, TheLightMeterRegionNeedsTheModesRegionAndAMeteringFeature)
{
    FullCamera camera(2);
    FeatureController& features = camera.controller;
    const std::pair<std::function<void()>, const wchar_t*> unavailable[] = {
        {[&] { features.SetLightMeterROI(0, 0, 8, 8); }, L"LightMeterROI unavailable."},
        {[&] { features.SetLightMeterROIStartX(1); }, L"LightMeterROIStartX unavailable."},
        {[&] { features.GetLightMeterROIStartX(); }, L"LightMeterROIStartX unavailable."},
        {[&] { features.SetLightMeterROIStartY(1); }, L"LightMeterROIStartY unavailable."},
        {[&] { features.GetLightMeterROIStartY(); }, L"LightMeterROIStartY unavailable."},
        {[&] { features.SetLightMeterROISizeX(1); }, L"LightMeterROISizeX unavailable."},
        {[&] { features.GetLightMeterROISizeX(); }, L"LightMeterROISizeX unavailable."},
        {[&] { features.SetLightMeterROISizeY(1); }, L"LightMeterROISizeY unavailable."},
        {[&] { features.GetLightMeterROISizeY(); }, L"LightMeterROISizeY unavailable."},
    };
    EXPECT_FALSE(features.GetLightMeterROIAvailable()) << "no video mode told of one";
    LightMeterStandIn region;
    region.offered = false;
    // Attached but not offering: still unavailable, and every call in the table must throw.
    features.SetLightMeterRegion(&region);
    EXPECT_FALSE(features.GetLightMeterROIAvailable()) << "a mode without the region, Luma present";
    for (const auto& [call, message] : unavailable)
        ExpectError<InvalidOperationException>(call, message);

    region.offered = true;
    EXPECT_TRUE(features.GetLightMeterROIAvailable());
    features.SetLightMeterROI(16, 8, 64, 32);
    features.SetLightMeterROISizeY(48);
    // The later single setter replaced only size y, keeping the three values set before it.
    EXPECT_EQ(region.region, (std::vector<uint16_t>{16, 8, 64, 48}));
    EXPECT_EQ(features.GetLightMeterROIStartX(), 16u);
    EXPECT_EQ(features.GetLightMeterROISizeX(), 64u);
}

// The controller's part of an open replaces the LUT index's control while
// another thread reads it: the getter must never use a control that is
// being replaced.
TEST(FeatureController, GettersAreSafeWhileAnUpdateReplacesTheLutIndexControl)
{
    FullCamera camera(1);
    FeatureController& features = camera.controller;
    // 200 reads race 10 updates. Each read must see the start value, so a replacement control has
    // to carry the same index.
    std::thread reader([&] {
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(features.GetLutIndex(), Start::LutIndex);
    });
    for (int k = 0; k < 10; ++k)
        features.UpdateForFirmware();
    reader.join();
}

// After a video-mode switch the Shutter is read again when the camera has
// one; a camera without a Shutter switches modes all the same.
TEST(FeatureController, TheShutterIsReadAgainAfterAModeSwitchOnlyWhenPresent)
{
    constexpr uint32_t manual = Reg::Readable | Reg::Writable;
    SmallCamera withShutter({SimFeature::Integer(Index::Shutter, 1, 4000, 100, manual)});
    // Moves the simulator's Shutter value to 321 behind the controller, keeping the bits above the
    // low twelve.
    withShutter.sim.features.SetControl(Index::Shutter,
                                        (withShutter.sim.features.GetControl(Index::Shutter) & ~0xFFFu) | 321u);
    withShutter.controller.RefreshShutterAfterModeSwitch();
    EXPECT_EQ(withShutter.controller.GetShutter(), 321u) << "the control was read again";

    SmallCamera withoutShutter({SimFeature::Integer(Index::Brightness, 0, 255, 16, manual)});
    // The mark lets the loop below see only the refresh's own transactions.
    const size_t mark = withoutShutter.sim.Mark();
    EXPECT_NO_THROW(withoutShutter.controller.RefreshShutterAfterModeSwitch());
    for (const Transaction& entry : withoutShutter.sim.Since(mark))
        EXPECT_NE(entry.address, Reg::ControlAddress(Index::Shutter)) << "no read of an absent Shutter's control";
}

// The range a control reports comes from its inquiry: an absent feature has
// none, whatever an earlier refresh left in the inquiry.
TEST(FeatureController, AControlOfAnAbsentFeatureHasNoRange)
{
    constexpr uint32_t manual = Reg::Readable | Reg::Writable;
    SmallCamera camera({SimFeature::Integer(Index::Brightness, 0, 255, 16, manual)});
    const SharedPtr<Control> brightness = camera.controller.GetControl(static_cast<uint32_t>(Feature::Brightness));
    EXPECT_EQ(brightness->GetMax(), 255u);
    const SharedPtr<Control> contrast = camera.controller.GetControl(static_cast<uint32_t>(Feature::Contrast));
    const std::function<void()> ranges[] = {
        [&] { contrast->GetMax(); },
        [&] { contrast->GetMin(); },
        [&] { contrast->GetMaxFloat(); },
        [&] { contrast->GetMinFloat(); },
    };
    for (const auto& range : ranges)
        ExpectError<InvalidOperationException>(range, L"Contrast NOT available.");
}
