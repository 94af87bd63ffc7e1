/*
 * Checks how FeatureInquireable turns a simulated camera's feature registers into answers for each
 * feature. It covers which inquiry index each feature id reads, presence taken from the camera's
 * mask, the version 0 and below-version-2 rules for Luma and LutIndex, unit text from the camera's
 * unit map, and colour matrix facts taken from a holder. Each test builds a SimulatedCamera, wraps
 * it in Inquiries with a feature-table version, calls RefreshFeatures and then queries getters.
 * Mark and Since bracket the register transactions one step issued. Units and ranges exist only
 * after a refresh, so every query that expects an answer follows one.
 */
#include "SimulatedCamera.h"

#include "controls/ControlInquiry.h"
#include "controls/FeatureInquireable.h"
#include "controls/FeatureTable.h"
#include "controls/IColorMatrixHolder.h"
#include "controls/MatrixCoefficients.h"
#include "core/Exception.h"
#include "sim/MatrixPeripheralModel.h"
#include "sim/UnitMapImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace VynControlsTest;
namespace Reg = CVynUSB3::Sim::FeatureRegister;
namespace Peripheral = CVynUSB3::Sim::PeripheralRegister;

namespace {

// Capability flags of an ordinary manual feature: readable and writable, with no auto, on/off or
// one-push bit.
constexpr uint32_t kManual = Reg::Readable | Reg::Writable;

// The table as a camera places each feature: id, name, inquiry index.
struct TableRow {
    Feature id;
    const wchar_t* name;
    // Inquiry register slot the camera uses for the feature, which is not its feature id; Luma,
    // for example, sits at index 32 while LutIndex, listed after it, sits at 29.
    uint8_t index;
};
// Rows are in feature id order, which the first test relies on when it matches the k-th inquiry
// read to the k-th row; the 27 rows end with PolarizedSaturationThresholds, the last id the table
// knows.
const std::vector<TableRow> kTable = {
    {Feature::Brightness, L"Brightness", 0},
    {Feature::Contrast, L"Contrast", 1},
    {Feature::Sharpness, L"Sharpness", 2},
    {Feature::WhiteBalance, L"WhiteBalance", 3},
    {Feature::Hue, L"Hue", 4},
    {Feature::Saturation, L"Saturation", 5},
    {Feature::Gamma, L"Gamma", 6},
    {Feature::Shutter, L"Shutter", 7},
    {Feature::Gain, L"Gain", 8},
    {Feature::AutoExposureLimit, L"AutoExposureLimit", 9},
    {Feature::AutoExposureRef, L"AutoExposureRef", 10},
    {Feature::Luma, L"Luma", 32},
    {Feature::LutIndex, L"LutIndex", 29},
    {Feature::DigitalGain, L"DigitalGain", 15},
    {Feature::CDSGain, L"CDSGain", 17},
    {Feature::Temperature, L"Temperature", 11},
    {Feature::HighResShutter, L"HighResShutter", 33},
    {Feature::ShutterResolution, L"ShutterResolution", 34},
    {Feature::HighResFramePeriod, L"HighResFramePeriod", 35},
    {Feature::HighResLinePeriod, L"HighResLinePeriod", 36},
    {Feature::MaxFullWellCapacity, L"MaxFullWellCapacity", 19},
    {Feature::EdgeDetectionThreshold, L"EdgeDetectionThreshold", 20},
    {Feature::WhiteBalanceRed, L"WhiteBalanceRed", 21},
    {Feature::WhiteBalanceGreen, L"WhiteBalanceGreen", 22},
    {Feature::WhiteBalanceBlue, L"WhiteBalanceBlue", 23},
    {Feature::VirtualAngle, L"VirtualAngle", 16},
    {Feature::PolarizedSaturationThresholds, L"PolarizedSaturationThresholds", 24},
};

// The feature inquiry of a simulated camera, refreshed as the open step
// does once the camera's revision is known.
struct Inquiries {
    // The version defaults to 2; tests pass 0 or 1 to get the older rules.
    explicit Inquiries(SimulatedCamera& sim, uint16_t version = 2) : features(&sim.device, 0)
    {
        // Only records the version; nothing is read from the camera until a test calls
        // RefreshFeatures.
        features.SetFeatureTableVersion(version);
    }
    FeatureInquireable features;
};

// Renders a feature's unit information as the wide text the unit tests compare, such as L"1 ms",
// or L"1" for a feature with no unit; it throws whatever GetFeatureUnitInfo throws, including the
// array-bound error before the first refresh.
std::wstring Display(FeatureInquireable& features, Feature id)
{
    return features.GetFeatureUnitInfo(id).ToString().CStr();
}

// Peripheral layout that differs from the default only in its unit map.
SimPeripherals WithUnitMap(UnitMapImage map)
{
    SimPeripherals layout;
    layout.unitMap = std::move(map);
    return layout;
}

// Quantity code handed to UnitMapImage::Code; the unit tests expect it to render as ms with
// exponent -3, us with -6 and ns with -9.
constexpr uint32_t kSecond = 3;

// A feature whose inquiry register reads 0.
SimFeature Unreadable(uint8_t index)
{
    SimFeature feature;
    feature.index = index;
    return feature;
}

// Builds a unit map image whose entry ids are inquiry indexes, not feature ids.
UnitMapImage Map(std::vector<UnitMapImage::Entry> entries)
{
    UnitMapImage map;
    map.entries = std::move(entries);
    return map;
}

} // namespace

// Each row's feature gets a maximum of 100 plus its index, so Luma at index 32 must report 132; a
// wrong id-to-index mapping would return another row's maximum.
TEST(FeatureTable, EachIdReadsTheRegistersOfItsInquiryIndexAndIsNamedInMessages)
{
    // Every feature with a maximum of its own, so that a wrong index shows.
    std::vector<SimFeature> all;
    for (const TableRow& row : kTable)
        all.push_back(SimFeature::Integer(row.index, 0, 100u + row.index, 1, kManual));
    SimulatedCamera full(all);
    Inquiries present(full);
    // The mark is taken after construction, so only the refresh's transactions are collected.
    const size_t mark = full.Mark();
    present.features.RefreshFeatures();
    std::vector<uint32_t> inquiryReads;
    // Keeps only addresses inside the inquiry block, from InquiryBase up to AbsoluteOffsetBase, so
    // that reads of other registers do not shift the positions compared per row.
    for (const Transaction& entry : full.Since(mark))
        if (entry.address >= Reg::InquiryBase && entry.address < Reg::AbsoluteOffsetBase)
            inquiryReads.push_back(entry.address);

    // A camera with no features supplies the absent side: every table id must report not present
    // and must raise on capability queries.
    SimulatedCamera empty(std::vector<SimFeature>{});
    Inquiries absent(empty);
    absent.features.RefreshFeatures();

    for (size_t k = 0; k < kTable.size(); ++k) {
        const TableRow& row = kTable[k];
        SCOPED_TRACE(static_cast<int>(row.id));
        EXPECT_EQ(inquiryReads.at(k), Reg::InquiryAddress(row.index)) << "inquiries refresh in id order";
        EXPECT_EQ(present.features.GetInquiry(static_cast<uint32_t>(row.id))->GetName(), String(row.name));
        // Presence bits count from the top of the mask: index 0 maps to bit 63, and index 32 to
        // 1ull << 31.
        EXPECT_EQ(FeatureTable::Find(static_cast<uint32_t>(row.id)).PresenceBit(), 1ull << (63 - row.index));
        EXPECT_TRUE(present.features.GetFeaturePresence(row.id));
        EXPECT_EQ(present.features.GetFeatureMax(row.id), 100u + row.index);
        EXPECT_FALSE(absent.features.GetFeaturePresence(row.id));
        // The message is the feature's table name plus " NOT available.", which ties each id to
        // its name.
        ExpectError<InvalidOperationException>([&] { absent.features.GetFeatureReadCapability(row.id); },
                                               (std::wstring(row.name) + L" NOT available.").c_str());
    }
}

// Two features are defined, but presence follows the mask alone, and a feature dropped from the
// mask must lose what an earlier refresh read for it.
TEST(FeatureTable, OnlyBrightnessInTheMaskLeavesEveryOtherFeatureAbsent)
{
    SimulatedCamera sim({SimFeature::Integer(0, 0, 255, 16, kManual), SimFeature::Integer(1, 0, 255, 16, kManual)},
                        SimPeripherals{.hasPeripherals = false, .hasLists = false});
    // The camera defines Contrast's registers but leaves it out of the mask.
    const uint64_t brightnessBit = FeatureTable::Find(0).PresenceBit();
    // Brightness, at index 0, owns the top bit of the mask.
    EXPECT_EQ(brightnessBit, 1ull << 63);
    sim.features.SetPresenceMask(brightnessBit);
    Inquiries inquiries(sim);
    inquiries.features.RefreshFeatures();

    EXPECT_TRUE(inquiries.features.GetFeaturePresence(Feature::Brightness));
    EXPECT_EQ(inquiries.features.GetFeatureMax(Feature::Brightness), 255u);
    for (const TableRow& row : kTable) {
        if (row.id != Feature::Brightness) {
            EXPECT_FALSE(inquiries.features.GetFeaturePresence(row.id)) << static_cast<int>(row.id);
        }
    }

    // Contrast was present once: a range read then must not linger as an
    // answer for a feature the camera no longer has.
    sim.features.SetPresenceMask(brightnessBit | FeatureTable::Find(1).PresenceBit());
    // This refresh has Contrast in the mask, so its range 0..255 is read and held.
    inquiries.features.RefreshFeatures();
    EXPECT_EQ(inquiries.features.GetFeatureMax(Feature::Contrast), 255u);
    // Dropping Contrast from the mask and refreshing again must clear the held range, so every
    // later Contrast query raises instead of returning 255.
    sim.features.SetPresenceMask(brightnessBit);
    inquiries.features.RefreshFeatures();

    const std::vector<std::pair<const char*, std::function<void(FeatureInquireable&)>>> contrastQueries = {
        {"GetFeatureMax", [](auto& f) { f.GetFeatureMax(Feature::Contrast); }},
        {"GetFeatureMin", [](auto& f) { f.GetFeatureMin(Feature::Contrast); }},
        {"GetFeatureMaxFloat", [](auto& f) { f.GetFeatureMaxFloat(Feature::Contrast); }},
        {"GetFeatureMinFloat", [](auto& f) { f.GetFeatureMinFloat(Feature::Contrast); }},
        {"GetFeatureFloatCapability", [](auto& f) { f.GetFeatureFloatCapability(Feature::Contrast); }},
        {"GetFeatureReadCapability", [](auto& f) { f.GetFeatureReadCapability(Feature::Contrast); }},
        {"GetFeatureWriteCapability", [](auto& f) { f.GetFeatureWriteCapability(Feature::Contrast); }},
        {"GetFeatureAutoCapability", [](auto& f) { f.GetFeatureAutoCapability(Feature::Contrast); }},
        {"GetFeatureOnOffCapability", [](auto& f) { f.GetFeatureOnOffCapability(Feature::Contrast); }},
        {"GetFeatureOnePushCapability", [](auto& f) { f.GetFeatureOnePushCapability(Feature::Contrast); }},
    };
    // Each getter runs under its own trace, so a getter that still answers is named in the
    // failure.
    for (const auto& [name, query] : contrastQueries) {
        SCOPED_TRACE(name);
        // ask binds query by reference, so the lambda handed to ExpectError calls the stored
        // std::function.
        ExpectError<InvalidOperationException>([&, &ask = query] { ask(inquiries.features); }, L"Contrast NOT available.");
    }
    EXPECT_FALSE(inquiries.features.GetFeaturePresence(Feature::Contrast)) << "presence itself never raises";
}

// Ids 27 and 255 lie past the 27 table rows; every getter must reject them with the same error and
// without touching the camera.
TEST(FeatureTable, IdsPastTheTableExceedTheArrayBound)
{
    SimulatedCamera sim;
    Inquiries inquiries(sim);
    auto& f = inquiries.features;
    // Before the first refresh the units are empty, so even a valid id exceeds them.
    ExpectError<InvalidOperationException>([&] { f.GetFeatureUnitInfo(Feature::Brightness); },
                                           L"Array bound exceeded.");
    // After this refresh the units cover the whole table, so the array-bound errors below come
    // from the id alone.
    f.RefreshFeatures();

    const std::vector<std::pair<const char*, std::function<void(Feature)>>> operations = {
        {"GetFeatureMax", [&](Feature id) { f.GetFeatureMax(id); }},
        {"GetFeatureMin", [&](Feature id) { f.GetFeatureMin(id); }},
        {"GetFeatureMaxFloat", [&](Feature id) { f.GetFeatureMaxFloat(id); }},
        {"GetFeatureMinFloat", [&](Feature id) { f.GetFeatureMinFloat(id); }},
        {"GetFeaturePresence", [&](Feature id) { f.GetFeaturePresence(id); }},
        {"GetFeatureFloatCapability", [&](Feature id) { f.GetFeatureFloatCapability(id); }},
        {"GetFeatureReadCapability", [&](Feature id) { f.GetFeatureReadCapability(id); }},
        {"GetFeatureWriteCapability", [&](Feature id) { f.GetFeatureWriteCapability(id); }},
        {"GetFeatureAutoCapability", [&](Feature id) { f.GetFeatureAutoCapability(id); }},
        {"GetFeatureOnOffCapability", [&](Feature id) { f.GetFeatureOnOffCapability(id); }},
        {"GetFeatureOnePushCapability", [&](Feature id) { f.GetFeatureOnePushCapability(id); }},
        {"GetFeatureUnitInfo", [&](Feature id) { f.GetFeatureUnitInfo(id); }},
        {"GetInquiry", [&](Feature id) { f.GetInquiry(static_cast<uint32_t>(id)); }},
    };
    for (const auto& [name, operation] : operations)
        for (uint32_t id : {27u, 255u}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(id));
            const size_t mark = sim.Mark();
            ExpectError<InvalidOperationException>([&, &run = operation] { run(static_cast<Feature>(id)); },
                                                   L"Array bound exceeded.");
            // No transaction may be issued for an id past the table, so the bound is checked
            // before any register is read.
            EXPECT_TRUE(sim.Since(mark).empty());
        }
    // Find still returns an entry for id 27, but its presence bit is 0, so no mask bit can mark it
    // present.
    EXPECT_EQ(FeatureTable::Find(27).PresenceBit(), 0u) << "no mask bit past the table";
    // An inquiry is never built for an id past the table: it would read a register of no feature.
    for (uint32_t id : {27u, 255u}) {
        // The constructor must throw; reaching ADD_FAILURE means an inquiry was built.
        try {
            ControlInquiry inquiry(&sim.device, id);
            ADD_FAILURE() << "built an inquiry for id " << id;
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Invalid Feature id.");
            // The exception carries only the message and an empty argument name.
            EXPECT_STREQ(error.GetArgumentName(), L"");
        }
    }
    // The last id of the table is inside it.
    EXPECT_NO_THROW(f.GetFeatureUnitInfo(Feature::PolarizedSaturationThresholds));
}

// Each row pairs a version with whether Shutter reports auto capability. Only version 0 with an
// auto shutter makes Luma present, and version 0 alone makes the read-only Sharpness writable and
// the write-only Hue readable.
TEST(FeatureTable, VersionZeroMakesLumaFollowAnAutoShutterAndPresentFeaturesReadWrite)
{
    struct Row {
        const char* name;
        uint16_t version;
        bool shutterAuto;
        bool lumaPresent;
        bool sharpnessWritable; // read-only on the camera
        bool hueReadable;       // write-only on the camera
    };
    const Row rows[] = {
        {"version 0, auto shutter", 0, true, true, true, true},
        {"version 0, manual shutter", 0, false, false, true, true},
        {"version 1, auto shutter", 1, true, false, false, false},
        {"version 2, auto shutter", 2, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Shutter, at index 7, gets the auto flag only in rows that ask for it; under version 0
        // that flag decides Luma.
        SimulatedCamera sim({
            SimFeature::Float(7, 0.5f, 10.0f, 2.5f, kManual | (row.shutterAuto ? Reg::AutoCapable : 0u)),
            SimFeature::Integer(2, 0, 0, 3, Reg::Readable),
            SimFeature::Integer(4, 10, 200, 9, Reg::Writable),
            // Luma's inquiry register reads 0.
            Unreadable(32),
        });
        // Adds Luma's mask bit, index 32, to the mask the simulation built, so Luma is in the mask
        // although its inquiry reads 0; the version 1 and 2 rows then show that the mask alone
        // does not make it present.
        sim.features.SetPresenceMask(sim.features.GetPresenceMask() | 1ull << (63 - 32));
        Inquiries inquiries(sim, row.version);
        auto& f = inquiries.features;
        f.RefreshFeatures();

        EXPECT_EQ(f.GetFeaturePresence(Feature::Luma), row.lumaPresent);
        if (row.lumaPresent) {
            EXPECT_FALSE(f.GetFeatureFloatCapability(Feature::Luma));
            EXPECT_TRUE(f.GetFeatureReadCapability(Feature::Luma));
            EXPECT_TRUE(f.GetFeatureWriteCapability(Feature::Luma));
            // A present Luma under version 0 answers the full 32-bit range, 0 to 0xFFFFFFFF, not a
            // range read from its zero inquiry.
            EXPECT_EQ(f.GetFeatureMax(Feature::Luma), 0xFFFFFFFFu);
            EXPECT_EQ(f.GetFeatureMin(Feature::Luma), 0u);
        }
        EXPECT_EQ(f.GetFeatureWriteCapability(Feature::Sharpness), row.sharpnessWritable);
        EXPECT_EQ(f.GetFeatureReadCapability(Feature::Hue), row.hueReadable);
        // The ranges stay those read from the camera.
        EXPECT_EQ(f.GetFeatureMax(Feature::Sharpness), 0xFFFu);
        EXPECT_EQ(f.GetFeatureMin(Feature::Hue), 10u);
        EXPECT_EQ(f.GetFeatureMax(Feature::Hue), 200u);
        EXPECT_FALSE(f.GetFeaturePresence(Feature::Contrast)) << "absent features stay absent";
    }
}

// The camera has Brightness and Gamma but no Shutter at index 7.
TEST(FeatureTable, VersionZeroWithoutAShutterEndsTheRefresh)
{
    SimulatedCamera sim({SimFeature::Integer(0, 0, 255, 16, kManual), SimFeature::Integer(6, 40, 100, 45, kManual)});
    Inquiries inquiries(sim, 0);
    // Under version 0, a missing Shutter aborts RefreshFeatures with Shutter's absence message.
    ExpectError<InvalidOperationException>([&] { inquiries.features.RefreshFeatures(); },
                                           L"Shutter NOT available.");
    // What was refreshed before stays; the later rules and the units did not run.
    EXPECT_TRUE(inquiries.features.GetFeaturePresence(Feature::Brightness));
    // Gamma is present, yet LutIndex stays absent, because the rule that would derive it from
    // Gamma comes after the shutter check.
    EXPECT_FALSE(inquiries.features.GetFeaturePresence(Feature::LutIndex));
    ExpectError<InvalidOperationException>([&] { inquiries.features.GetFeatureUnitInfo(Feature::Brightness); },
                                           L"Array bound exceeded.");
}

// The rows cover versions 0, 1 and 2, with and without Gamma, and with and without the camera's
// own LutIndex inquiry at index 29.
TEST(FeatureTable, BelowVersionTwoTheLutIndexFollowsGamma)
{
    struct Row {
        const char* name;
        uint16_t version;
        bool gamma;
        bool ownLutIndex; // the camera's own inquiry at index 29: 2..15
        bool present;
        uint32_t minimum;
        uint32_t maximum;
    };
    // Below version 2, Gamma makes LutIndex present with maximum 4 even when the camera's own
    // inquiry says 15, while the camera's minimum of 2 is kept. At version 2 only the camera's own
    // inquiry counts, giving 2..15 or absence.
    const Row rows[] = {
        {"version 0 with Gamma", 0, true, false, true, 0, 4},
        {"version 1 with Gamma", 1, true, false, true, 0, 4},
        {"version 1 keeps the camera's minimum", 1, true, true, true, 2, 4},
        {"version 1 without Gamma", 1, false, false, false, 0, 0},
        {"version 2 with Gamma", 2, true, false, false, 0, 0},
        {"version 2 answers the camera's own", 2, true, true, true, 2, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row includes an auto-capable Shutter, so a version 0 refresh does not stop at the
        // shutter check.
        std::vector<SimFeature> set = {SimFeature::Float(7, 0.5f, 10.0f, 2.5f, kManual | Reg::AutoCapable)};
        if (row.gamma)
            set.push_back(SimFeature::Integer(6, 40, 100, 45, kManual | Reg::OnOffCapable));
        if (row.ownLutIndex)
            set.push_back(SimFeature::Integer(29, 2, 15, 3, kManual));
        SimulatedCamera sim(set);
        Inquiries inquiries(sim, row.version);
        auto& f = inquiries.features;
        f.RefreshFeatures();

        ASSERT_EQ(f.GetFeaturePresence(Feature::LutIndex), row.present);
        if (row.present) {
            EXPECT_FALSE(f.GetFeatureFloatCapability(Feature::LutIndex));
            EXPECT_EQ(f.GetFeatureMin(Feature::LutIndex), row.minimum);
            EXPECT_EQ(f.GetFeatureMax(Feature::LutIndex), row.maximum);
        }
    }
}

// Rows feed different unit maps; any feature not named in a row's expected list must display as
// plain "1".
TEST(FeatureTable, UnitsComeFromTheMapWithExposureDefaultsDerivedFromTheShutter)
{
    using Entry = UnitMapImage::Entry;
    struct Row {
        const char* name;
        std::optional<UnitMapImage> map;
        bool peripherals;
        std::vector<std::pair<Feature, std::wstring>> expected; // every other feature: "1"
    };
    // Row 1 gives only Shutter (index 7) an entry, exponent -3, so it shows 1 ms, and
    // AutoExposureLimit, HighResShutter and ShutterResolution take derived units of 1 us, 1 s and
    // 1 s. In row 2, entries at 9 and 33 override the derived units, ShutterResolution still
    // derives 1 s, and entry 11 lands on Temperature, whose index is 11. Row 3 has no shutter
    // entry, so nothing is derived. Row 4 has no peripherals, so every feature shows 1.
    const std::vector<Row> rows = {
        {"only the shutter's id",
         Map({Entry{7, UnitMapImage::Code(false, -3, kSecond), std::nullopt}}),
         true,
         {{Feature::Shutter, L"1 ms"},
          {Feature::AutoExposureLimit, L"1 us"},
          {Feature::HighResShutter, L"1 s"},
          {Feature::ShutterResolution, L"1 s"}}},
        {"own entries win over the derived ones; ids are inquiry indexes",
         Map({Entry{7, UnitMapImage::Code(false, -6, kSecond), std::nullopt},
              Entry{9, UnitMapImage::Code(false, -3, kSecond), std::nullopt},
              Entry{33, UnitMapImage::Code(false, -9, kSecond), std::nullopt},
              Entry{11, UnitMapImage::Code(false, 0, 5), std::nullopt},
                                  // Luma's id is its index 32, not its feature id 11.
              Entry{32, UnitMapImage::Code(true, 10, 1), std::nullopt}}),
         true,
         {{Feature::Shutter, L"1 us"},
          {Feature::AutoExposureLimit, L"1 ms"},
          {Feature::HighResShutter, L"1 ns"},
          {Feature::ShutterResolution, L"1 s"},
          {Feature::Temperature, L"1 \u00B0C"},
          {Feature::Luma, L"1 KiB"}}},
        {"no shutter id: no derived units",
         Map({Entry{8, UnitMapImage::Code(false, 0, 6), std::nullopt}}),
         true,
         {{Feature::Gain, L"1 Px"}}},
        {"a camera without peripherals", std::nullopt, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows without a map use the default layout; hasPeripherals is then set per row, which
        // hides the peripherals entirely in the last row.
        SimPeripherals layout = row.map ? WithUnitMap(*row.map) : SimPeripherals{};
        layout.hasPeripherals = row.peripherals;
        SimulatedCamera sim(SimFeature::Typical(), layout);
        Inquiries inquiries(sim);
        inquiries.features.RefreshFeatures();
        for (const TableRow& feature : kTable) {
            std::wstring expected = L"1";
            for (const auto& [id, text] : row.expected)
                if (id == feature.id)
                    expected = text;
            EXPECT_EQ(Display(inquiries.features, feature.id), expected) << static_cast<int>(feature.id);
        }
    }
}

// The default simulation's map gives Shutter 1 us; the second map has only a Gain entry.
TEST(FeatureTable, ARefreshReplacesTheUnitsOfTheLastOne)
{
    SimulatedCamera sim;
    Inquiries inquiries(sim);
    inquiries.features.RefreshFeatures();
    EXPECT_EQ(Display(inquiries.features, Feature::Shutter), L"1 us");
    sim.peripherals.WriteUnitMap(
        Map({UnitMapImage::Entry{8, UnitMapImage::Code(false, 0, 6), std::nullopt}}));
    // The second refresh must drop the first map's units, including the derived AutoExposureLimit
    // unit, rather than merge the two maps.
    inquiries.features.RefreshFeatures();
    EXPECT_EQ(Display(inquiries.features, Feature::Shutter), L"1");
    EXPECT_EQ(Display(inquiries.features, Feature::AutoExposureLimit), L"1");
    EXPECT_EQ(Display(inquiries.features, Feature::Gain), L"1 Px");
}

// Getters answer from data held since the refresh, whether the register cache is on or off.
TEST(FeatureTable, InquiryGettersCostNoTransaction)
{
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        SimulatedCamera sim;
        // The option is global, so it is set before the inquiry is built and refreshed.
        GlobalOptions::SetRegisterCacheEnabled(cache);
        Inquiries inquiries(sim);
        auto& f = inquiries.features;
        f.RefreshFeatures();
        const size_t mark = sim.Mark();
        for (const TableRow& row : kTable) {
            f.GetFeatureUnitInfo(row.id);
            // Absent features are only asked for units, since their other getters raise.
            if (!f.GetFeaturePresence(row.id))
                continue;
            f.GetFeatureReadCapability(row.id);
            f.GetFeatureWriteCapability(row.id);
            f.GetFeatureAutoCapability(row.id);
            f.GetFeatureOnOffCapability(row.id);
            f.GetFeatureOnePushCapability(row.id);
            // Each feature is asked only the range getters that match its kind, float or integer.
            if (f.GetFeatureFloatCapability(row.id)) {
                f.GetFeatureMaxFloat(row.id);
                f.GetFeatureMinFloat(row.id);
            } else {
                f.GetFeatureMax(row.id);
                f.GetFeatureMin(row.id);
            }
        }
        EXPECT_TRUE(sim.Since(mark).empty());
    }
}

namespace {

// Minimal IColorMatrixHolder that owns a MatrixCoefficients on the simulated device and hands it
// out by reference.
struct MatrixHolder : IColorMatrixHolder {
    explicit MatrixHolder(IMessenger* device) : matrix(device) {}
    MatrixCoefficients& GetMatrixCoefficients() override { return matrix; }
    MatrixCoefficients matrix;
};

} // namespace

// The rows are no holder; a holder on a camera without the matrix peripheral; and a holder with
// the peripheral.
TEST(FeatureTable, MatrixFactsComeFromTheHolder)
{
    struct Row {
        const char* name;
        bool holder;
        bool peripheral;
    };
    const Row rows[] = {
        {"no holder", false, true},
        {"holder, camera without the matrix", true, false},
        {"holder, camera with the matrix", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimPeripherals layout;
        // Sets the matrix peripheral's bit in the presence word, so the camera advertises the
        // matrix.
        if (row.peripheral)
            layout.peripheralPresence |= Peripheral::PresenceBit(SimMatrix::PeripheralIndex);
        SimulatedCamera sim(SimFeature::Typical(), layout);
        std::optional<MatrixPeripheralModel> camera;
        if (row.peripheral)
            camera.emplace(sim.camera.GetRegisters(), sim.peripherals.GetBlockAddress(SimMatrix::PeripheralIndex));
        Inquiries inquiries(sim);
        MatrixHolder holder(&sim.device);
        if (row.holder) {
            // The holder inquires availability before it is handed over; the inquiry's matrix
            // answers follow that result.
            holder.matrix.InquireAvailable();
            inquiries.features.SetColorMatrixHolder(&holder);
        }
        // Matrix facts are available only with both a holder and a camera matrix; every other row
        // raises the same error on both coefficient limits.
        const bool available = row.holder && row.peripheral;
        EXPECT_EQ(inquiries.features.GetColorCorrectionMatrixAvailable(), available);
        if (available) {
            EXPECT_EQ(inquiries.features.GetColorCorrectionMatrixMaxCoefficient(), 7.999755859375f);
            EXPECT_EQ(inquiries.features.GetColorCorrectionMatrixMinCoefficient(), -8.0f);
        } else {
            ExpectError<InvalidOperationException>(
                [&] { inquiries.features.GetColorCorrectionMatrixMaxCoefficient(); },
                L"Matrix control not available.");
            ExpectError<InvalidOperationException>(
                [&] { inquiries.features.GetColorCorrectionMatrixMinCoefficient(); },
                L"Matrix control not available.");
        }
    }
}
