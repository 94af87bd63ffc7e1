/*
 * Tests for the feature controls and inquiries, run against a simulated camera that logs every
 * register transaction. Each test builds a SimulatedCamera from Features(), wraps the features it
 * needs in the Feature helper, takes a Mark, runs one operation, then checks Since(mark) or
 * Writes(mark) to see which reads and writes reached the camera. Together they pin down which
 * getters are answered from the register cache, when setters are refused, how control words are
 * rebuilt, how ranges and floats are handled, and how failures leave the cache. Some tests switch
 * the register cache on or off through GlobalOptions, a setting that is not tied to any one
 * camera.
 */
#include "SimulatedCamera.h"

#include "controls/Control.h"
#include "controls/ControlAndInquiry.h"
#include "controls/ControlInquiry.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

using namespace VynControlsTest;
namespace Reg = CVynUSB3::Sim::FeatureRegister;

namespace {

// Compares floats by their raw IEEE bits so the checks are exact: Bits(2.0f) is 0x40000000, and
// NaN compares equal to itself.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The inquiry and the control of one feature, refreshed from the camera as
// the camera's open step does.
struct Feature {
    // The control gets a pointer to the inquiry member, so that inquiry must already exist when
    // the control is built.
    Feature(SimulatedCamera& sim, const wchar_t* name, uint8_t index)
        : inquiry(&sim.device, name, index), control(&sim.device, &inquiry)
    {
        // Reads the inquiry and then the control right away, so the cache is filled before any
        // test takes its mark.
        Refresh();
    }
    void Refresh()
    {
        inquiry.RefreshFromDevice();
        // The control is refreshed only when the feature is present; refreshing the control of an
        // absent feature throws "unavailable", as the absent-feature test shows.
        if (inquiry.IsPresent())
            control.Refresh();
    }
    // Keep this member before control: members are built in declaration order, and the control
    // keeps the address of this one.
    ControlInquiry inquiry;
    Control control;
};

// Readable and writable with no auto, one-push or on/off capability: the plain manual case that
// the cache may answer.
constexpr uint32_t kManual = Reg::Readable | Reg::Writable;

// Gain (8) 16..4095 and not writable while acquiring; Brightness (0) with
// auto; Shutter (7) float with auto; Temperature (11) read-only float;
// Sharpness (2) read-only; Luma (32) read-only block integer; WhiteBalance
// (3) two-valued, in auto mode, one-push; Hue (4) writable but not readable;
// Gamma (6) with on/off; Saturation (5) an integer in its block.
std::vector<SimFeature> Features()
{
    SimFeature gain = SimFeature::Integer(8, 16, 4095, 100, kManual);
    // Makes Gain the feature that acquisition tests refuse to write while acquiring; Brightness
    // lacks this bit and stays writable.
    gain.control |= Reg::NotWritableDuringAcquisition;
    SimFeature brightness = SimFeature::Integer(0, 0, 255, 100, kManual | Reg::AutoCapable);
    // In auto mode the simulated value moves toward this target on each read, so from 100 a getter
    // sees 101, then 102.
    brightness.autoTarget = 103;
    SimFeature whiteBalance =
        SimFeature::Integer(3, 0, 1023, 512, kManual | Reg::AutoCapable | Reg::OnePushCapable | Reg::OnOffCapable);
    // Starts the control word with high value 600 in the bits from 12 up, switched on and in auto
    // mode, beside the low value 512.
    whiteBalance.control |= 600u << 12 | Reg::On | Reg::Auto;
    whiteBalance.autoTarget = 520;
    SimFeature gamma = SimFeature::Integer(6, 40, 100, 45, kManual | Reg::OnOffCapable);
    // The order here matters: other tests reach into this vector by position, with set[0] as Gain
    // and set[6] as WhiteBalance.
    return {
        gain,
        brightness,
        SimFeature::Float(7, 0.5f, 10.0f, 2.5f, kManual | Reg::AutoCapable),
        SimFeature::Float(11, 0.0f, 0.0f, 42.5f, Reg::Readable),
        SimFeature::Integer(2, 0, 0, 3, Reg::Readable),
        SimFeature::IntegerInBlock(32, 0, 0, 1234, Reg::Readable),
        whiteBalance,
        SimFeature::Integer(4, 0, 255, 9, Reg::Writable),
        gamma,
        SimFeature::IntegerInBlock(5, 10, 100000, 500, kManual),
    };
}

// Counts only read transactions, so the caller can tell reads from writes in a span of the log.
size_t Reads(const std::vector<Transaction>& entries)
{
    size_t reads = 0;
    for (const Transaction& entry : entries)
        reads += entry.IsRead() ? 1 : 0;
    return reads;
}

} // namespace

// With the cache on, a getter of a manual, writable, readable feature costs
// no transaction; read-only features and features in auto mode are read
// each time. With it off every getter reads.
TEST(Control, GettersAnswerFromTheCacheOnlyForManualWritableFeatures)
{
    struct Row {
        const wchar_t* name;
        uint8_t index;
        std::function<void(Control&)> get;
        // The read count with the cache on; a feature is cached only if manual, writable and
        // readable, so Temperature, Sharpness, Luma and auto-mode WhiteBalance cost one read each.
        size_t readsCached; // without the cache every getter reads once
    };
    auto value = [](Control& c) { c.GetValue(); };
    auto floatValue = [](Control& c) { c.GetValueFloat(); };
    const Row rows[] = {
        {L"Gain", 8, value, 0},
        {L"Brightness", 0, value, 0},
        {L"Brightness", 0, [](Control& c) { c.GetAuto(); }, 0},
        {L"Shutter", 7, floatValue, 0},
        {L"Shutter", 7, value, 0},
        {L"Temperature", 11, floatValue, 1},
        {L"Sharpness", 2, value, 1},
        {L"Luma", 32, value, 1},
        {L"WhiteBalance", 3, value, 1},
        {L"WhiteBalance", 3, [](Control& c) { c.GetHighValue(); }, 0},
        {L"Gamma", 6, [](Control& c) { c.GetOn(); }, 0},
        {L"Gain", 8, [](Control& c) { c.GetWriteCapabilityDuringAcquisition(); }, 0},
        {L"Saturation", 5, value, 0},
    };
    SimulatedCamera sim(Features());
    for (const Row& row : rows) {
        for (bool cached : {true, false}) {
            SCOPED_TRACE(testing::Message() << "row " << (&row - rows) << (cached ? " cached" : " uncached"));
            // The cache is always on while the Feature is built, so its refresh fills the cache
            // whichever mode the row then tests.
            GlobalOptions::SetRegisterCacheEnabled(true);
            Feature feature(sim, row.name, row.index);
            GlobalOptions::SetRegisterCacheEnabled(cached);
            // The mark is taken after construction, so the refresh reads made by the Feature
            // constructor are left out of the count.
            const size_t mark = sim.Mark();
            row.get(feature.control);
            const std::vector<Transaction> done = sim.Since(mark);
            EXPECT_EQ(Reads(done), cached ? row.readsCached : 1u);
            // All transactions must be reads: no getter may write to the camera.
            EXPECT_EQ(done.size(), Reads(done));
        }
    }
}

TEST(Control, UnchangedValueIsAcceptedDuringAcquisitionAndANewOneRefused)
{
    SimulatedCamera sim(Features());
    Feature gain(sim, L"Gain", 8);
    Feature gamma(sim, L"Gamma", 6);
    Feature whiteBalance(sim, L"WhiteBalance", 3);
    // The not-writable-during-acquisition bit is added to the camera registers after construction,
    // so Refresh is needed to bring it into the cached inquiry and control.
    sim.features.SetControl(6, sim.features.GetControl(6) | Reg::NotWritableDuringAcquisition);
    sim.features.SetControl(3, sim.features.GetControl(3) | Reg::NotWritableDuringAcquisition);
    gamma.Refresh();
    whiteBalance.Refresh();
    sim.SetAcquiring(true);

    // Each call sets the value already held: Gain is 100, Gamma is off, and WhiteBalance is
    // already in auto, so the unchanged test answers from the cache with no transaction and no
    // refusal.
    size_t mark = sim.Mark();
    gain.control.SetValue(100);
    gamma.control.SetOn(false);
    whiteBalance.control.SetAuto(true);
    EXPECT_TRUE(sim.Since(mark).empty());

    mark = sim.Mark();
    ExpectError<InvalidOperationException>([&] { gain.control.SetValue(200); },
                                           L"Cannot set Gain during acquisition.");
    ExpectError<InvalidOperationException>([&] { gamma.control.SetOn(true); },
                                           L"Cannot switch Gamma on/off during acquisition.");
    ExpectError<InvalidOperationException>([&] { whiteBalance.control.SetAuto(false); },
                                           L"Cannot set WhiteBalance Auto during acquisition.");
    ExpectError<InvalidOperationException>([&] { whiteBalance.control.OnePush(); },
                                           L"Cannot do WhiteBalance OnePush during acquisition.");
    // A high-value set on Gain is refused with the same message as a plain value set.
    ExpectError<InvalidOperationException>([&] { gain.control.SetHighValue(20); },
                                           L"Cannot set Gain during acquisition.");
    // None of the refused calls may write anything, and the cached Gain value stays at 100.
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(gain.control.GetValue(), 100u);

    // Bit 27 clear: writable while acquiring. Stopped: writable again.
    Feature brightness(sim, L"Brightness", 0);
    brightness.control.SetValue(7);
    sim.SetAcquiring(false);
    // Once acquisition stops, the same new value that was refused above is written.
    gain.control.SetValue(200);
    EXPECT_EQ(sim.features.GetControl(8) & Reg::ValueMask, 200u);
    EXPECT_EQ(sim.features.GetControl(0) & Reg::ValueMask, 7u);
}

// Every control-word write is a read-modify-write of the cached word that
// clears the one-push bit; only OnePush writes it as 1.
TEST(Control, WritesKeepTheOtherBitsAndClearOnePush)
{
    const uint32_t foreign = 0x80000000u | Reg::OnePush; // a bit the library does not know, one-push running
    // The starting word holds the foreign bit, a running one-push, high value 600, on, and value
    // 512; each row changes one field of it.
    const uint32_t start = foreign | 600u << 12 | Reg::On | 512;
    struct Row {
        const char* name;
        std::function<void(Control&)> change;
        uint32_t written;
    };
    const Row rows[] = {
        {"value", [](Control& c) { c.SetValue(700); }, 0x80000000u | 600u << 12 | Reg::On | 700},
        {"high value", [](Control& c) { c.SetHighValue(300); }, 0x80000000u | 300u << 12 | Reg::On | 512},
        {"off", [](Control& c) { c.SetOn(false); }, 0x80000000u | 600u << 12 | 512},
        {"auto", [](Control& c) { c.SetAuto(true); }, 0x80000000u | 600u << 12 | Reg::On | Reg::Auto | 512},
        {"one-push", [](Control& c) { c.OnePush(); }, start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimulatedCamera sim(Features());
        // The word is placed in the simulated camera before the Feature is built, so the cached
        // word the setters start from is this one.
        sim.features.SetControl(3, start);
        Feature whiteBalance(sim, L"WhiteBalance", 3);
        const size_t mark = sim.Mark();
        row.change(whiteBalance.control);
        const std::vector<Transaction> writes = sim.Writes(mark);
        // Each change must be a single write to the control address, with no extra read before it.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].address, Reg::ControlAddress(3));
        // Every expected word except the one-push row keeps the foreign bit and drops
        // Reg::OnePush; OnePush writes the start word back with that bit set.
        EXPECT_EQ(writes[0].value, row.written);
    }
}

TEST(Control, RangeChecksNameTheFeatureAndWriteNothing)
{
    SimulatedCamera sim(Features());
    Feature gain(sim, L"Gain", 8);
    Feature shutter(sim, L"Shutter", 7);
    Feature saturation(sim, L"Saturation", 5);
    const size_t mark = sim.Mark();
    // The argument message names the feature, the value and the limit it broke: above the maximum
    // or below the minimum.
    const wchar_t* const tooHigh = L"Invalid value for argument Gain: Invalid value 5000: Gain must not exceed 4095.";
    ExpectError<ArgumentException>([&] { gain.control.SetValue(5000); }, tooHigh);
    ExpectError<ArgumentException>([&] { gain.control.SetValue(15); },
                                   L"Invalid value for argument Gain: Invalid value 15: Gain cannot be lower than 16.");
    ExpectError<ArgumentException>(
        [&] { saturation.control.SetValue(100001); },
        L"Invalid value for argument Saturation: Invalid value 100001: Saturation must not exceed 100000.");
    // A high value out of range raises ArgumentOutOfRangeException and not the plain
    // ArgumentException used for the low value.
    ExpectError<ArgumentOutOfRangeException>(
        [&] { gain.control.SetHighValue(4096); },
        L"Invalid value for argument Gain: Argument Gain out of range.");
    ExpectError<ArgumentException>(
        [&] { shutter.control.SetValueFloat(10.5f); },
        L"Invalid value for argument Shutter: Invalid value 10.500000: Shutter must not exceed 10.000000.");
    ExpectError<ArgumentException>(
        [&] { shutter.control.SetValueFloat(0.25f); },
        L"Invalid value for argument Shutter: Invalid value 0.250000: Shutter cannot be lower than 0.500000.");
    // NaN fails the upper-limit test and is reported as exceeding the maximum, with the value
    // printed as nan.
    ExpectError<ArgumentException>(
        [&] { shutter.control.SetValueFloat(std::numeric_limits<float>::quiet_NaN()); },
        L"Invalid value for argument Shutter: Invalid value nan: Shutter must not exceed 10.000000.");
    EXPECT_TRUE(sim.Writes(mark).empty());

    try {
        gain.control.SetValue(5000);
    } catch (const ArgumentException& error) {
        // The exception also carries the feature name as its argument name.
        EXPECT_STREQ(error.GetArgumentName(), L"Gain");
    }
    // The limits themselves are accepted; integers in a block are whole quadlets.
    gain.control.SetValue(4095);
    gain.control.SetValue(16);
    saturation.control.SetValue(100000);
    // Saturation sits in its absolute block, so 100000 lands whole in that block's value quadlet,
    // far past the bits a control word holds.
    EXPECT_EQ(sim.features.GetAbsoluteValue(5), 100000u);
}

TEST(Control, FloatValuesRoundAndWriteTheirBits)
{
    SimulatedCamera sim(Features());
    Feature shutter(sim, L"Shutter", 7);
    // The integer getter rounds the float: 2.5 gives 3 and 2.49 gives 2.
    EXPECT_EQ(shutter.control.GetValue(), 3u); // 2.5
    sim.features.SetAbsoluteValue(7, Bits(2.49f));
    shutter.control.Refresh();
    EXPECT_EQ(shutter.control.GetValue(), 2u);

    sim.features.SetAbsoluteValue(7, Bits(2.3f));
    shutter.control.Refresh();
    const size_t mark = sim.Mark();
    shutter.control.SetValueFloat(2.0f);
    const std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // The float is written as its raw bits to the value quadlet at offset 8 of the feature's
    // absolute block, not to the control word.
    EXPECT_EQ(writes[0].address, sim.features.GetFeature(7).GetAbsoluteBlockAddress() + 8);
    EXPECT_EQ(writes[0].value, Bits(2.0f));
    // After the write the cache holds the new float, so this getter answers 2.0 exactly.
    EXPECT_EQ(shutter.control.GetValueFloat(), 2.0f);

    // An integer feature reads as a float; the accessor of the other kind is refused.
    Feature gain(sim, L"Gain", 8);
    EXPECT_EQ(gain.control.GetValueFloat(), 100.0f);
    ExpectError<InvalidOperationException>([&] { gain.control.SetValueFloat(5.0f); },
                                           L"Integer control: please use int accessor methods.");
    ExpectError<InvalidOperationException>([&] { shutter.control.SetValue(5); },
                                           L"Float control: please use float accessor methods.");
    // SetValue of the value a float rounds to is the unchanged shortcut.
    shutter.control.SetValue(2);
}

TEST(Control, RefreshReadsTheRangeOfEachKind)
{
    SimFeature placed = SimFeature::Float(16, 1.0f, 4.0f, 2.0f, kManual);
    // 0x003C0240 quadlets is 0xF00900 bytes; on top of 0xF0000000 that gives the 0xF0F00900
    // checked below.
    placed.absoluteOffset = 0x003C0240;
    std::vector<SimFeature> set = Features();
    set.push_back(placed);
    SimulatedCamera sim(set);

    struct Row {
        const wchar_t* name;
        uint8_t index;
        bool isFloat;
        uint32_t minimum; // raw bits for a float
        uint32_t maximum;
    };
    // A zero range means the full range of the kind: Sharpness 0..0 reads as 0..0xFFF, block
    // integer Luma as 0..0xFFFFFFFF, and float Temperature as FLT_MIN..FLT_MAX, whose bits are
    // 0x00800000 and 0x7F7FFFFF.
    const Row rows[] = {
        {L"Gain", 8, false, 16, 4095},
        {L"Sharpness", 2, false, 0, 0xFFF},
        {L"Luma", 32, false, 0, 0xFFFFFFFF},
        {L"Saturation", 5, false, 10, 100000},
        {L"Temperature", 11, true, 0x00800000, 0x7F7FFFFF},
        {L"Shutter", 7, true, Bits(0.5f), Bits(10.0f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.index));
        Feature feature(sim, row.name, row.index);
        EXPECT_EQ(feature.inquiry.IsFloat(), row.isFloat);
        if (row.isFloat) {
            EXPECT_EQ(Bits(feature.inquiry.GetMinFloat()), row.minimum);
            EXPECT_EQ(Bits(feature.inquiry.GetMaxFloat()), row.maximum);
            // Each kind refuses the range accessor of the other kind.
            ExpectError<InvalidOperationException>([&] { feature.inquiry.GetMax(); },
                                                   L"Float control: please use float accessor methods.");
        } else {
            EXPECT_EQ(feature.inquiry.GetMin(), row.minimum);
            EXPECT_EQ(feature.inquiry.GetMax(), row.maximum);
            ExpectError<InvalidOperationException>([&] { feature.inquiry.GetMinFloat(); },
                                                   L"Integer control: please use int accessor methods.");
        }
    }
    EXPECT_FLOAT_EQ(Feature(sim, L"Temperature", 11).control.GetValueFloat(), 42.5f);

    // An absolute-block offset of 0x003C0240 puts the block at 0xF0F00900.
    Feature virtualAngle(sim, L"VirtualAngle", 16);
    EXPECT_EQ(virtualAngle.inquiry.GetAbsoluteRegisterAddress(), 0xF0F00900u);
    // With the cache off the getter has to read, so the log shows which address the float comes
    // from.
    GlobalOptions::SetRegisterCacheEnabled(false);
    const size_t mark = sim.Mark();
    EXPECT_EQ(virtualAngle.control.GetValueFloat(), 2.0f);
    // The last read is the value quadlet at offset 8 of the moved block: 0xF0F00900 plus 8.
    EXPECT_EQ(sim.Since(mark).back().address, 0xF0F00908u);
}

TEST(Control, AbsentFeaturesAndMissingCapabilitiesAreRefused)
{
    std::vector<SimFeature> set = Features();
    set.push_back(SimFeature::Integer(9, 0, 10, 1, kManual)); // present in no mask bit
    SimulatedCamera sim(set);
    // Presence bits count from the top: index 9 is bit 63 - 9, so clearing it hides the feature
    // even though the simulator defines it.
    sim.features.SetPresenceMask(sim.features.GetPresenceMask() & ~(1ull << (63 - 9)));
    Feature absent(sim, L"AutoExposureLimit", 9);
    Feature gain(sim, L"Gain", 8);
    Feature hue(sim, L"Hue", 4);
    Feature sharpness(sim, L"Sharpness", 2);
    using IOE = InvalidOperationException;
    struct Row {
        const char* name;
        std::function<void()> call;
        const wchar_t* message;
    };
    // Inquiry-side checks say "NOT available" while control-side checks say "unavailable";
    // GetValue uses the inquiry wording.
    const Row rows[] = {
        {"inquiry of an absent feature", [&] { absent.inquiry.GetReadCapability(); },
         L"AutoExposureLimit NOT available."},
        {"control of an absent feature", [&] { absent.control.GetOn(); }, L"AutoExposureLimit unavailable."},
        {"value of an absent feature", [&] { absent.control.GetValue(); }, L"AutoExposureLimit NOT available."},
        {"refresh of an absent feature", [&] { absent.control.Refresh(); }, L"AutoExposureLimit unavailable."},
        {"on/off", [&] { gain.control.SetOn(true); }, L"Gain cannot be switched on/off."},
        {"auto getter", [&] { gain.control.GetAuto(); }, L"Gain Auto unavailable."},
        {"auto setter", [&] { gain.control.SetAuto(true); }, L"Gain Auto unavailable."},
        {"one-push", [&] { gain.control.OnePush(); }, L"Gain OnePush unavailable."},
        {"unreadable value", [&] { hue.control.GetValue(); }, L"Hue value cannot be read."},
        {"unreadable high value", [&] { hue.control.GetHighValue(); }, L"Hue value cannot be read."},
        {"read-only value", [&] { sharpness.control.SetValue(4); }, L"Sharpness cannot be written."},
        {"read-only high value", [&] { sharpness.control.SetHighValue(0); }, L"Sharpness cannot be written."},
        {"high value in a block", [&] { Feature(sim, L"Saturation", 5).control.GetHighValue(); },
         L"Cannot get `high` value: `absolute` value is in use."},
        {"high value set in a block", [&] { Feature(sim, L"Saturation", 5).control.SetHighValue(20); },
         L"Cannot set `high` value: `absolute` value is in use."},
    };
    const size_t mark = sim.Mark();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectError<IOE>(row.call, row.message);
    }
    // No refused call may reach the camera with a write.
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_FALSE(absent.inquiry.IsPresent());
    // An absent feature keeps an inquiry word of zero.
    EXPECT_EQ(absent.inquiry.GetInquiryWord(), 0u);
}

// A feature that can be written but not read is set without the unchanged
// test, which would have to read it.
TEST(Control, AWriteOnlyFeatureCanBeSet)
{
    SimulatedCamera sim(Features());
    Feature hue(sim, L"Hue", 4);
    // The same value is written twice; since the feature cannot be read, both calls write, with no
    // unchanged shortcut to skip the second.
    for (uint32_t value : {7u, 7u}) {
        const size_t mark = sim.Mark();
        hue.control.SetValue(value);
        ASSERT_EQ(sim.Writes(mark).size(), 1u);
        EXPECT_EQ(sim.features.GetControl(4) & Reg::ValueMask, 7u);
    }
    ExpectError<ArgumentException>([&] { hue.control.SetValue(256); },
                                   L"Invalid value for argument Hue: Invalid value 256: Hue must not exceed 255.");
}

TEST(Control, OnePushReportsWhetherTheCameraFinished)
{
    std::vector<SimFeature> set = Features();
    // One read of the feature still shows the one-push running, so OnePush reports false and the
    // bit stays in the cached word.
    set[6].onePushReads = 1; // WhiteBalance: still running at the re-read
    set[6].onePushResult = 300;
    set[6].control &= ~Reg::Auto;
    SimulatedCamera sim(set);
    Feature whiteBalance(sim, L"WhiteBalance", 3);
    EXPECT_FALSE(whiteBalance.control.OnePush());
    EXPECT_EQ(sim.features.GetOnePushCommands(3), 1u);
    EXPECT_NE(whiteBalance.control.GetControlWord() & Reg::OnePush, 0u);
    // A later Refresh sees the camera done: the bit is clear and the value is the one-push result,
    // 300.
    whiteBalance.control.Refresh();
    EXPECT_EQ(whiteBalance.control.GetControlWord() & Reg::OnePush, 0u);
    EXPECT_EQ(whiteBalance.control.GetValue(), 300u);

    sim.features.SetControl(3, 512);
    whiteBalance.control.Refresh();
    // A finished one-push is seen at once: the camera needs no further read.
    SimulatedCamera quick([] {
        std::vector<SimFeature> fast = Features();
        // With no reads left to wait for, the one-push is done at the first re-read, so OnePush
        // returns true and the result 301 is already cached.
        fast[6].onePushReads = 0;
        fast[6].onePushResult = 301;
        fast[6].control &= ~Reg::Auto;
        return fast;
    }());
    Feature quickBalance(quick, L"WhiteBalance", 3);
    EXPECT_TRUE(quickBalance.control.OnePush());
    EXPECT_EQ(quickBalance.control.GetValue(), 301u);
}

// In auto mode the camera moves the value: getters read it; switching auto
// off brings the value the camera reached into the cache.
TEST(Control, AutoModeValuesComeFromTheCamera)
{
    SimulatedCamera sim(Features());
    Feature brightness(sim, L"Brightness", 0);
    brightness.control.SetAuto(true);
    // Each getter reads the camera in auto mode; the value steps from 100 toward the target 103.
    EXPECT_EQ(brightness.control.GetValue(), 101u);
    EXPECT_EQ(brightness.control.GetValue(), 102u);
    // The register moves to 150 behind the control's back, as a camera adjusting on its own would.
    sim.features.SetControl(0, Reg::Auto | 150); // the camera went on adjusting
    brightness.control.SetAuto(false);
    EXPECT_FALSE(brightness.control.GetAuto());
    const size_t mark = sim.Mark();
    EXPECT_EQ(brightness.control.GetValue(), 150u);
    // After auto is switched off the value is cached again, so the getter costs no transaction.
    EXPECT_TRUE(sim.Since(mark).empty());

    // A float feature in auto mode reads its block each time.
    Feature shutter(sim, L"Shutter", 7);
    shutter.control.SetAuto(true);
    const float first = shutter.control.GetValueFloat();
    // The float is read from the block each time and keeps rising in auto mode.
    EXPECT_GT(shutter.control.GetValueFloat(), first);
}

TEST(Control, AFailedWriteLeavesTheCacheAsItWas)
{
    SimulatedCamera sim(Features());
    Feature gain(sim, L"Gain", 8);
    Feature saturation(sim, L"Saturation", 5);
    // Error responses are set on the Gain control word and on Saturation's block value quadlet,
    // the two places the setters below write to.
    sim.camera.GetRegisters().SetErrorCode(Reg::ControlAddress(8), ResponseCode::ConflictError);
    sim.camera.GetRegisters().SetErrorCode(sim.features.GetFeature(5).GetAbsoluteBlockAddress() + 8,
                                           ResponseCode::ConflictError);
    try {
        gain.control.SetValue(200);
        FAIL();
    } catch (const XFerException& error) {
        // 0xF0F00820 is the control address of feature 8, the base plus four bytes per index, and
        // RCode 4 is the ConflictError set above.
        EXPECT_STREQ(error.GetMessage(), L"Error writing at offset 0xF0F00820 (RCode = 4).");
        EXPECT_EQ(error.GetRCode(), 4u);
    }
    EXPECT_THROW(saturation.control.SetValue(20), XFerException);
    const size_t mark = sim.Mark();
    // After the failed writes both caches still hold the old values, 100 and 500, and answer
    // without any transaction.
    EXPECT_EQ(gain.control.GetValue(), 100u);
    EXPECT_EQ(saturation.control.GetValue(), 500u);
    EXPECT_TRUE(sim.Since(mark).empty());
}

TEST(Control, ClosedCameraIsRefusedByTheLock)
{
    SimulatedCamera sim(Features());
    Feature gain(sim, L"Gain", 8);
    sim.device.Close();
    // Every call, inquiry ones included, checks the connection under the device lock first and
    // throws "Camera not connected."
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { gain.control.GetValue(); },
             [&] { gain.control.SetValue(5); },
             [&] { gain.inquiry.IsPresent(); },
             [&] { gain.inquiry.RefreshFromDevice(); },
         })
        ExpectError<InvalidOperationException>(call, L"Camera not connected.");
}

TEST(Control, PresenceMaskGatesTheInquiryRead)
{
    SimulatedCamera sim(Features());
    // The mask read through the static helper must equal the simulator's mask bit for bit.
    EXPECT_EQ(BasicControlInquiry::ReadFeaturePresenceMask(&sim.device), sim.features.GetPresenceMask());
    sim.features.SetPresenceMask(sim.features.GetPresenceMask() & ~(1ull << (63 - 32)));
    ControlInquiry luma(&sim.device, 11u); // Luma: inquiry index 32, the low word's top bit
    EXPECT_STREQ(luma.GetName().CStr(), L"Luma");
    const size_t mark = sim.Mark();
    luma.RefreshFromDevice();
    EXPECT_FALSE(luma.IsPresent());
    // With Luma's presence bit clear, its inquiry register at index 32 is never read.
    for (const Transaction& entry : sim.Since(mark))
        EXPECT_NE(entry.address, Reg::InquiryAddress(32));
}

TEST(Control, CombinedObjectsRefreshBothSides)
{
    SimulatedCamera sim(Features());
    ControlAndInquiry whiteBalance(&sim.device, L"WhiteBalance", 3);
    BasicControlAndInquiry gamma(&sim.device, L"Gamma", 6);
    ControlAndInquiry absent(&sim.device, L"Trigger", 12);
    // Each combined object refreshes its inquiry and its control; for the absent Trigger this call
    // does not throw.
    whiteBalance.RefreshFromDevice();
    gamma.RefreshFromDevice();
    absent.RefreshFromDevice();
    const size_t mark = sim.Mark();
    EXPECT_EQ(whiteBalance.GetHighValue(), 600u);
    EXPECT_EQ(whiteBalance.GetMax(), 1023u);
    EXPECT_TRUE(whiteBalance.GetOnePushCapability());
    EXPECT_FALSE(gamma.GetOn());
    // The high value, the range, the one-push capability and the on state all come from the cache
    // filled by the refresh.
    EXPECT_TRUE(sim.Since(mark).empty());
    gamma.SetOn(true);
    EXPECT_NE(sim.features.GetControl(6) & Reg::On, 0u);
    ExpectError<InvalidOperationException>([&] { absent.GetOn(); }, L"Trigger unavailable.");
    // Both sides of an absent combined object refuse, each with its own side's wording.
    ExpectError<InvalidOperationException>([&] { absent.GetAutoCapability(); }, L"Trigger NOT available.");
}

TEST(Control, SequencerRefreshRereadsOnlyManagedFeatures)
{
    std::vector<SimFeature> set = Features();
    // set[0] is Gain; only it is marked as managed by the sequencer.
    set[0].inquiry |= Reg::SequencerManaged; // Gain
    SimulatedCamera sim(set);
    Feature gain(sim, L"Gain", 8);
    Feature brightness(sim, L"Brightness", 0);
    sim.features.SetControl(8, 300);
    sim.features.SetControl(0, 30);
    ISequencerRefreshable& gainPage = gain.control;
    ISequencerRefreshable& brightnessPage = brightness.control;
    // Both registers were changed behind the cache, but only the sequencer-managed Gain is
    // re-read, so Brightness keeps its cached 100.
    gainPage.RefreshSequencerManaged();
    brightnessPage.RefreshSequencerManaged();
    EXPECT_EQ(gain.control.GetValue(), 300u);
    EXPECT_EQ(brightness.control.GetValue(), 100u);
}

// Operations from several threads are serialised by the device lock.
TEST(Control, ConcurrentSettersAndGettersStayConsistent)
{
    SimulatedCamera sim(Features());
    Feature gain(sim, L"Gain", 8);
    Feature brightness(sim, L"Brightness", 0);
    std::thread setter([&] {
        for (uint32_t i = 0; i < 200; ++i)
            gain.control.SetValue(16 + i % 100);
    });
    std::thread other([&] {
        for (uint32_t i = 0; i < 200; ++i) {
            brightness.control.SetValue(i % 200);
            // A read made between two writes must still give a whole value written by the setter,
            // never a torn or stale one.
            const uint32_t seen = gain.control.GetValue();
            EXPECT_GE(seen, 16u);
            EXPECT_LT(seen, 116u);
        }
    });
    setter.join();
    other.join();
    // With both threads joined, the cached Gain matches the register, and Brightness ends at 199,
    // its last value (199 % 200).
    EXPECT_EQ(sim.features.GetControl(8) & Reg::ValueMask, gain.control.GetValue());
    EXPECT_EQ(sim.features.GetControl(0) & Reg::ValueMask, 199u);
}
