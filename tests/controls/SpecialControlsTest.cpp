/*
 * Tests controls that give a feature register a special meaning. White balance and polarized
 * thresholds pack two 12-bit values into one control register. Frame counter, black-level offset
 * and defect-pixel correction each own an inquiry and control register pair. TableFeature pairs a
 * ControlInquiry with a special control that reads it, and refreshes the inquiry before the
 * control. The stand-alone controls are refreshed through RefreshAsOwner with the feature presence
 * mask. Each test builds SimFeatures on a SimulatedCamera and checks control words, refusals and
 * the transactions logged after a Mark.
 */
#include "SimulatedCamera.h"

#include "controls/BasicControlInquiry.h"
#include "controls/BlackLevelOffsetControl.h"
#include "controls/ControlInquiry.h"
#include "controls/DefectPixelCorrectionControl.h"
#include "controls/FrameCounterControl.h"
#include "controls/PolarizedThresholdControl.h"
#include "controls/WhiteBalanceControl.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace VynControlsTest;
namespace Reg = CVynUSB3::Sim::FeatureRegister;

namespace {

constexpr uint32_t kManual = Reg::Readable | Reg::Writable;
// The control registers the packed-value tests expect their single writes at.
constexpr uint32_t kWhiteBalanceRegister = 0xF0F0080C;
constexpr uint32_t kThresholdRegister = 0xF0F00860;

// Puts high in bits 12 and up and low in bits 0 to 11. For example, WithHigh(700, 512) = 700 ×
// 4096 + 512 = 2867712.
constexpr uint32_t WithHigh(uint32_t high, uint32_t low)
{
    return high << 12 | low;
}

// A feature of the table, its inquiry and its special control, refreshed as
// the camera's open step does.
template <class SpecialControl>
struct TableFeature {
    // inquiry is declared before control, so it is built first and can be passed to control by
    // address. The control is refreshed only when the inquiry reports the feature present.
    TableFeature(SimulatedCamera& sim, uint32_t featureId)
        : inquiry(&sim.device, featureId), control(&sim.device, &inquiry)
    {
        inquiry.RefreshFromDevice();
        if (inquiry.IsPresent())
            control.Refresh();
    }
    ControlInquiry inquiry;
    SpecialControl control;
};

constexpr uint32_t kWhiteBalanceId = 3;
// The ids the inquiries are built with. For the thresholds this differs from the feature index 24
// that the SimFeature uses.
constexpr uint32_t kPolarizedThresholdsId = 26;

// White balance with U/B and V/R in one register, range [minimum, 4095].
SimFeature WhiteBalance(uint32_t minimum, uint32_t ub, uint32_t vr)
{
    SimFeature feature = SimFeature::Integer(3, minimum, 4095, vr, kManual | Reg::OnOffCapable);
    // The control word is replaced so U/B sits in the high 12 bits and V/R in the low 12.
    feature.control = WithHigh(ub, vr);
    return feature;
}

} // namespace

TEST(WhiteBalanceControl, RatioOfFourIsTheLimitOnlyWhenTheMinimumIsNotZero)
{
    enum class Side { UB, VR };
    struct Row {
        uint32_t minimum;
        uint32_t ub;
        uint32_t vr;
        Side side;
        uint32_t value;
        bool accepted;
    };
    // The limit applies in both directions. With the other side at 100, the range is 100/4 = 25 up
    // to 100 × 4 = 400, so 24 and 401 are refused.
    const Row rows[] = {
        // V/R = 100: U/B may range from 25 to 400, the ends included.
        {1, 200, 100, Side::UB, 400, true},
        {1, 200, 100, Side::UB, 401, false},
        {1, 200, 100, Side::UB, 25, true},
        {1, 200, 100, Side::UB, 24, false},
        // U/B = 100: the same for a new V/R.
        {1, 100, 200, Side::VR, 400, true},
        {1, 100, 200, Side::VR, 401, false},
        {1, 100, 200, Side::VR, 25, true},
        {1, 100, 200, Side::VR, 24, false},
        // Without the limit any pair within the range passes.
        {0, 200, 100, Side::UB, 4095, true},
        {0, 200, 100, Side::UB, 0, true},
        {0, 100, 200, Side::VR, 4095, true},
        {0, 100, 200, Side::VR, 0, true},
    };
    for (const Row& row : rows) {
        // The row's position in the array, found by pointer difference, names the failing case.
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        SimulatedCamera sim({WhiteBalance(row.minimum, row.ub, row.vr)});
        TableFeature<WhiteBalanceControl> whiteBalance(sim, kWhiteBalanceId);
        EXPECT_EQ(whiteBalance.control.IsRatioLimited(), row.minimum != 0);
        const size_t mark = sim.Mark();
        auto set = [&] {
            if (row.side == Side::UB)
                whiteBalance.control.SetWhiteBalanceUB(row.value);
            else
                whiteBalance.control.SetWhiteBalanceVR(row.value);
        };
        if (row.accepted) {
            set();
            const uint32_t expected =
                row.side == Side::UB ? WithHigh(row.value, row.vr) : WithHigh(row.ub, row.value);
            // The mask keeps the 24 value bits and drops the flag bits above them.
            EXPECT_EQ(sim.features.GetControl(3) & 0xFFFFFF, expected);
            EXPECT_EQ(whiteBalance.control.GetWhiteBalanceUB(), expected >> 12);
            EXPECT_EQ(whiteBalance.control.GetWhiteBalanceVR(), expected & 0xFFF);
        } else {
            ExpectError<ArgumentException>(set, L"The ratio between VR and UB cannot exceed 4.");
            // A refused ratio writes nothing and leaves both halves as they were.
            EXPECT_TRUE(sim.Writes(mark).empty());
            EXPECT_EQ(sim.features.GetControl(3) & 0xFFFFFF, WithHigh(row.ub, row.vr));
        }
    }
}

TEST(WhiteBalanceControl, EachValueHasItsOwnBitsOfTheRegister)
{
    SimulatedCamera sim({WhiteBalance(0, 600, 512)});
    TableFeature<WhiteBalanceControl> whiteBalance(sim, kWhiteBalanceId);
    // Switched on first, so the writes below show that each setter keeps the On bit and the other
    // half.
    whiteBalance.control.SetOn(true);

    size_t mark = sim.Mark();
    whiteBalance.control.SetWhiteBalanceUB(700);
    std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kWhiteBalanceRegister);
    EXPECT_EQ(writes[0].value, Reg::On | WithHigh(700, 512));

    mark = sim.Mark();
    whiteBalance.control.SetWhiteBalanceVR(300);
    writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kWhiteBalanceRegister);
    EXPECT_EQ(writes[0].value, Reg::On | WithHigh(700, 300));
}

TEST(WhiteBalanceControl, TheRatioLimitFollowsTheMinimumAtEachRefresh)
{
    SimulatedCamera sim({WhiteBalance(0, 100, 100)});
    TableFeature<WhiteBalanceControl> whiteBalance(sim, kWhiteBalanceId);
    EXPECT_FALSE(whiteBalance.control.IsRatioLimited());

    // New firmware settings: the camera now reports a minimum of 1.
    sim.features.SetInquiry(3, Reg::PresenceInteger | kManual | Reg::OnOffCapable | WithHigh(1, 4095));
    whiteBalance.inquiry.RefreshFromDevice();
    // The limit is recomputed only when the control is refreshed after the inquiry; 401 against
    // U/B 100 exceeds 4 and is then refused.
    whiteBalance.control.Refresh();
    EXPECT_TRUE(whiteBalance.control.IsRatioLimited());
    ExpectError<ArgumentException>([&] { whiteBalance.control.SetWhiteBalanceVR(401); },
                                   L"The ratio between VR and UB cannot exceed 4.");
}

TEST(PolarizedThresholdControl, MinimumIsTheHighValueAndMaximumTheValue)
{
    SimFeature thresholds = SimFeature::Integer(24, 0, 4095, 3000, kManual | Reg::OnOffCapable);
    // The high half is read as the minimum (100) and the low half as the maximum (3000).
    thresholds.control = Reg::On | WithHigh(100, 3000);
    SimulatedCamera sim({thresholds});
    TableFeature<PolarizedThresholdControl> polarized(sim, kPolarizedThresholdsId);
    EXPECT_EQ(polarized.control.GetThresholdMin(), 100u);
    EXPECT_EQ(polarized.control.GetThresholdMax(), 3000u);

    size_t mark = sim.Mark();
    polarized.control.SetThresholdMin(250);
    std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kThresholdRegister);
    // Each setter writes the whole register once, keeping the On bit and the other threshold.
    EXPECT_EQ(writes[0].value, Reg::On | WithHigh(250, 3000));

    mark = sim.Mark();
    polarized.control.SetThresholdMax(3500);
    writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kThresholdRegister);
    EXPECT_EQ(writes[0].value, Reg::On | WithHigh(250, 3500));
    EXPECT_EQ(polarized.control.GetThresholdMin(), 250u);
    EXPECT_EQ(polarized.control.GetThresholdMax(), 3500u);
}

TEST(PolarizedThresholdControl, SwitchingIsRefusedWheneverTheCameraAcquires)
{
    struct Row {
        bool onOffCapable;
        bool startsOn;
        bool notWritableDuringAcquisition; // control bit 27
        bool acquiring;
        bool switchOn;
        const wchar_t* message; // null: accepted
    };
    const wchar_t* const duringAcquisition = L"Cannot switch PolarizedSaturationThresholds on/off during acquisition.";
    // Without acquisition, switching is accepted. While acquiring, a change is refused whether bit
    // 27 is set or clear. Asking for the state already held is accepted, with no write. A feature
    // that cannot switch refuses a real change with its own message, even during acquisition.
    const Row rows[] = {
        {true, false, false, false, true, nullptr},
        {true, true, false, false, false, nullptr},
        // Bit 27 clear would let an ordinary control switch; these refuse.
        {true, false, false, true, true, duringAcquisition},
        {true, true, false, true, false, duringAcquisition},
        {true, false, true, true, true, duringAcquisition},
        // An unchanged state is accepted before any refusal.
        {true, true, false, true, true, nullptr},
        {false, false, false, true, false, nullptr},
        {false, false, false, false, true, L"PolarizedSaturationThresholds cannot be switched on/off."},
        {false, false, false, true, true, L"PolarizedSaturationThresholds cannot be switched on/off."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        SimFeature thresholds =
            SimFeature::Integer(24, 0, 4095, 3000, kManual | (row.onOffCapable ? Reg::OnOffCapable : 0u));
        if (row.startsOn)
            thresholds.control |= Reg::On;
        if (row.notWritableDuringAcquisition)
            thresholds.control |= Reg::NotWritableDuringAcquisition;
        SimulatedCamera sim({thresholds});
        TableFeature<PolarizedThresholdControl> polarized(sim, kPolarizedThresholdsId);
        // Acquisition is set after the refresh, so the refusal depends on the state when SetOn is
        // called, not on the refreshed one.
        sim.SetAcquiring(row.acquiring);
        const uint32_t before = sim.features.GetControl(24);
        const size_t mark = sim.Mark();
        if (row.message == nullptr) {
            polarized.control.SetOn(row.switchOn);
            EXPECT_EQ((sim.features.GetControl(24) & Reg::On) != 0, row.switchOn);
            // No write when the requested state equals the starting one.
            EXPECT_EQ(sim.Writes(mark).size(), row.switchOn == row.startsOn ? 0u : 1u);
        } else {
            ExpectError<InvalidOperationException>([&] { polarized.control.SetOn(row.switchOn); }, row.message);
            EXPECT_TRUE(sim.Writes(mark).empty());
            EXPECT_EQ(sim.features.GetControl(24), before);
        }
    }
}

namespace {

// A stand-alone control of its own inquiry, with the registers it must use.
struct StandAlone {
    const wchar_t* name;
    uint8_t index;
    uint32_t inquiryRegister;
    uint32_t controlRegister;
    std::function<std::unique_ptr<ControlAndInquiry>(IMessenger*)> make;
};

// The register pairs follow the index: the inquiry register is 0xF0F00500 + 4 × index and the
// control register is 0xF0F00800 + 4 × index. For example, 14 × 4 = 0x38 gives 0xF0F00538 and
// 0xF0F00838.
const StandAlone kStandAlone[] = {
    {L"FrameCounter", 14, 0xF0F00538, 0xF0F00838,
     [](IMessenger* device) { return std::make_unique<FrameCounterControl>(device); }},
    {L"BlackLevelOffset", 30, 0xF0F00578, 0xF0F00878,
     [](IMessenger* device) { return std::make_unique<BlackLevelOffsetControl>(device); }},
    {L"DefectPixelCorrection", 31, 0xF0F0057C, 0xF0F0087C,
     [](IMessenger* device) { return std::make_unique<DefectPixelCorrectionControl>(device); }},
};

// The owners' refresh: the presence mask once, then the combined refresh.
void RefreshAsOwner(SimulatedCamera& sim, ControlAndInquiry& control)
{
    // The mask is read once and handed to the combined refresh, which then reads the inquiry and
    // control registers.
    control.Refresh(BasicControlInquiry::ReadFeaturePresenceMask(&sim.device));
}

} // namespace

TEST(StandAloneControls, EachUsesItsOwnRegisterPairAndName)
{
    for (const StandAlone& row : kStandAlone) {
        SCOPED_TRACE(testing::Message() << "index " << int(row.index));
        SimFeature feature =
            SimFeature::Integer(row.index, 1, 1000, 10, kManual | Reg::OnOffCapable | Reg::AutoCapable);
        SimulatedCamera sim({feature});
        std::unique_ptr<ControlAndInquiry> control = row.make(&sim.device);
        // The name is called through ControlInquiry explicitly, so that base's name is the one
        // checked.
        EXPECT_STREQ(control->ControlInquiry::GetName().CStr(), row.name);
        EXPECT_EQ(control->GetInquiryAddress(), row.inquiryRegister);
        EXPECT_EQ(control->GetRegisterAddress(), row.controlRegister);

        size_t mark = sim.Mark();
        RefreshAsOwner(sim, *control);
        std::vector<Transaction> done = sim.Since(mark);
        ASSERT_EQ(done.size(), 4u); // mask high, mask low, inquiry, control
        EXPECT_EQ(done[2].address, row.inquiryRegister);
        EXPECT_EQ(done[3].address, row.controlRegister);
        EXPECT_TRUE(control->IsPresent());
        EXPECT_EQ(control->GetMin(), 1u);
        EXPECT_EQ(control->GetMax(), 1000u);
        EXPECT_EQ(control->GetValue(), 10u);

        mark = sim.Mark();
        control->SetValue(20);
        control->SetOn(true);
        control->SetAuto(true);
        // Value, On and Auto all go to the same control register, leaving no write elsewhere.
        for (const Transaction& write : sim.Writes(mark))
            EXPECT_EQ(write.address, row.controlRegister);
        EXPECT_EQ(sim.features.GetControl(row.index) & (Reg::On | Reg::Auto | Reg::ValueMask),
                  Reg::On | Reg::Auto | 20u);
        EXPECT_TRUE(control->GetOn());
        EXPECT_TRUE(control->GetAuto());
        // The range message repeats the control's name and the maximum taken from the inquiry.
        const std::wstring tooHigh = std::wstring(L"Invalid value for argument ") + row.name +
                                     L": Invalid value 1001: " + row.name + L" must not exceed 1000.";
        ExpectError<ArgumentException>([&] { control->SetValue(1001); }, tooHigh.c_str());
    }
}

TEST(StandAloneControls, AnAbsentControlIsRefusedWithItsName)
{
    for (const StandAlone& row : kStandAlone) {
        SCOPED_TRACE(testing::Message() << "index " << int(row.index));
        // Only Brightness is present.
        SimulatedCamera sim({SimFeature::Integer(0, 0, 255, 1, kManual)});
        std::unique_ptr<ControlAndInquiry> control = row.make(&sim.device);
        RefreshAsOwner(sim, *control);
        EXPECT_FALSE(control->IsPresent());
        // The two queries refuse with different wording, "unavailable." and "NOT available.".
        ExpectError<InvalidOperationException>([&] { control->GetOn(); },
                                               (std::wstring(row.name) + L" unavailable.").c_str());
        ExpectError<InvalidOperationException>([&] { control->GetAutoCapability(); },
                                               (std::wstring(row.name) + L" NOT available.").c_str());
    }
}

TEST(StandAloneControls, AFloatValueRefusesNaN)
{
    SimulatedCamera sim({SimFeature::Float(30, -10.0f, 10.0f, 0.5f, kManual)});
    BlackLevelOffsetControl offset(&sim.device);
    RefreshAsOwner(sim, offset);
    const size_t mark = sim.Mark();
    // NaN is refused before any write, and the value from the refresh stays 0.5.
    EXPECT_THROW(offset.SetValueFloat(std::nanf("")), ArgumentException);
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(offset.GetValueFloat(), 0.5f);
}

TEST(SpecialControls, GettersCostNoTransactionWithTheRegisterCacheOn)
{
    SimFeature whiteBalance = WhiteBalance(1, 200, 100);
    SimFeature thresholds = SimFeature::Integer(24, 0, 4095, 3000, kManual | Reg::OnOffCapable);
    std::vector<SimFeature> features{whiteBalance, thresholds};
    for (const StandAlone& row : kStandAlone)
        features.push_back(
            SimFeature::Integer(row.index, 0, 1000, 10, kManual | Reg::OnOffCapable | Reg::AutoCapable));
    SimulatedCamera sim(features);

    TableFeature<WhiteBalanceControl> wb(sim, kWhiteBalanceId);
    TableFeature<PolarizedThresholdControl> polarized(sim, kPolarizedThresholdsId);
    FrameCounterControl frameCounter(&sim.device);
    BlackLevelOffsetControl blackLevel(&sim.device);
    DefectPixelCorrectionControl defectPixels(&sim.device);
    for (ControlAndInquiry* control :
         std::initializer_list<ControlAndInquiry*>{&frameCounter, &blackLevel, &defectPixels})
        RefreshAsOwner(sim, *control);

    const std::function<void()> getters[] = {
        [&] { EXPECT_EQ(wb.control.GetWhiteBalanceUB(), 200u); },
        [&] { EXPECT_EQ(wb.control.GetWhiteBalanceVR(), 100u); },
        [&] { polarized.control.GetThresholdMin(); },
        [&] { EXPECT_EQ(polarized.control.GetThresholdMax(), 3000u); },
        [&] { polarized.control.GetOn(); },
        [&] { EXPECT_EQ(frameCounter.GetValue(), 10u); },
        [&] { frameCounter.GetMax(); },
        [&] { EXPECT_EQ(blackLevel.GetValue(), 10u); },
        [&] { blackLevel.GetAuto(); },
        [&] { defectPixels.GetOn(); },
        // A ratio check answers from the cache too; only the write remains.
        [&] { wb.control.SetWhiteBalanceUB(300); },
    };
    for (const auto& get : getters) {
        SCOPED_TRACE(testing::Message() << "getter " << (&get - getters));
        const size_t mark = sim.Mark();
        get();
        const std::vector<Transaction> done = sim.Since(mark);
        // Subtracting the writes from all transactions leaves the reads, which must be zero for
        // every getter.
        EXPECT_EQ(done.size() - sim.Writes(mark).size(), 0u);
    }
}
