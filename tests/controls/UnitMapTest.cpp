/*
 * Checks how UnitInfo::Control reads a camera's unit map through a simulated device.
 * InquireAvailable fetches the map, and afterwards Contains and GetUnitInfo look units up by
 * one-byte id. WithMap puts a chosen map image, or none, into the simulated peripherals. Each case
 * builds its own SimulatedCamera so no map leaks between cases. Faulty maps show which error a
 * read raises and which entries it keeps.
 */
#include "SimulatedCamera.h"

#include "controls/UnitInfoControl.h"
#include "core/Exception.h"
#include "sim/UnitMapImage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace VynControlsTest;
namespace Peripheral = CVynUSB3::Sim::PeripheralRegister;

namespace {

constexpr uint32_t kSecond = 3;

SimPeripherals WithMap(std::optional<UnitMapImage> map)
{
    SimPeripherals layout;
    layout.unitMap = std::move(map);
    return layout;
}

std::wstring Text(UnitInfo::Control& map, uint8_t id)
{
    return map.GetUnitInfo(id).ToString().ToStd();
}

} // namespace

TEST(UnitMap, DefaultMapIsReadInOneBlock)
{
    SimulatedCamera sim;
    UnitInfo::Control map(&sim.device);
    // Mark and Since restrict the check to the transactions this inquiry makes, leaving out those
    // of the camera's own setup.
    const size_t mark = sim.Mark();
    map.InquireAvailable();
    size_t blocks = 0;
    for (const Transaction& entry : sim.Since(mark))
        if (entry.kind == TransactionKind::ReadBlock) {
            ++blocks;
            EXPECT_EQ(entry.address, sim.peripherals.GetBlockAddress(10) + 4);
            // The one block read must start 4 bytes past the peripheral's block address and be (7
            // + 1) * 4 = 32 bytes long.
            EXPECT_EQ(entry.data.size(), (7u + 1u) * 4u);
        }
    EXPECT_EQ(blocks, 1u);
    EXPECT_TRUE(map.GetAvailable());

    EXPECT_EQ(Text(map, 7), L"1 us");
    EXPECT_EQ(Text(map, 64), L"1 KiB");
    EXPECT_EQ(Text(map, 65), L"10 ns");
    EXPECT_EQ(Text(map, 66), L"1 Hz");
    // Id 80 carries a factor: 2.5 times 1e-6 gives the multiplier checked next.
    EXPECT_EQ(Text(map, 80), L"2.500 * 1 us");
    EXPECT_DOUBLE_EQ(map.GetUnitInfo(80).GetMultiplier(), 2.5e-6);
    for (uint8_t id : {72, 88})
        EXPECT_TRUE(map.Contains(id));
    EXPECT_FALSE(map.Contains(5));
    ExpectError<InvalidOperationException>([&] { map.GetUnitInfo(5); }, L"UnitInfo id 5 not found.");
}

TEST(UnitMap, UnusualAndFaultyMaps)
{
    UnitMapImage duplicate;
    duplicate.entries = {{9, UnitMapImage::Code(false, -3, kSecond), std::nullopt},
                         {9, UnitMapImage::Code(false, 0, kSecond), std::nullopt}};
    UnitMapImage badFactor;
    badFactor.entries = {{1, UnitMapImage::Code(false, 0, kSecond), std::nullopt},
                         {2, UnitMapImage::Code(false, 0, kSecond), 2}};
    badFactor.factors = {2.0f};
    UnitMapImage badType;
    // 7 << 8 puts type 7, which the unit table does not hold, into an otherwise empty code.
    badType.entries = {{1, UnitMapImage::Code(false, 0, kSecond), std::nullopt}, {2, 7u << 8, std::nullopt}};
    UnitMapImage badDimension;
    badDimension.entries = {{3, UnitMapImage::Code(true, 90, 1), std::nullopt}};
    UnitMapImage overlong = UnitMapImage::Default();
    // Only the entry count is inflated, and the read must fail as a transfer error, an
    // XFerException, not as a decoding error.
    overlong.claimedEntries = 40; // more than the 128-byte block holds

    struct Row {
        const char* name;
        std::optional<UnitMapImage> map;
        const wchar_t* error; // null: read without error
        uint8_t keptId;       // an id that stays in the map (0: none)
    };
    const Row rows[] = {
        {"empty", UnitMapImage{}, nullptr, 0},
        {"duplicate ids", duplicate, nullptr, 9},
        {"factor index outside the block", badFactor, L"Array bound exceeded.", 1},
        {"unsupported unit type", badType, L"Unsupported unit type.", 1},
        {"unsupported dimension", badDimension, L"Unsupported unit dimension.", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimulatedCamera sim({}, WithMap(row.map));
        UnitInfo::Control map(&sim.device);
        if (row.error == nullptr)
            map.InquireAvailable();
        else
            ExpectError<InvalidOperationException>([&] { map.InquireAvailable(); }, row.error);
        // Ids 7 and 64 exist in the default map, so their absence shows the chosen image replaced
        // it. A failing read still keeps the entries before the bad one, as keptId 1 shows for
        // badFactor and badType.
        for (uint8_t id : {0, 7, 64})
            EXPECT_FALSE(map.Contains(id));
        if (row.keptId != 0) {
            EXPECT_TRUE(map.Contains(row.keptId));
        }
    }

    SimulatedCamera sim({}, WithMap(duplicate));
    UnitInfo::Control map(&sim.device);
    map.InquireAvailable();
    EXPECT_EQ(Text(map, 9), L"1 ms"); // the first entry wins

    SimulatedCamera longMap({}, WithMap(overlong));
    UnitInfo::Control tooLong(&longMap.device);
    EXPECT_THROW(tooLong.InquireAvailable(), XFerException);
}

TEST(UnitMap, AnAbsentMapHoldsNoUnitsAndARefreshEmptiesTheLists)
{
    SimulatedCamera sim;
    UnitInfo::Control map(&sim.device);
    map.InquireAvailable();
    ASSERT_TRUE(map.Contains(72));

    SimPeripherals absent;
    // Clearing every presence bit makes the map peripheral absent; the inquiry then succeeds but
    // leaves the control unavailable and empty.
    absent.peripheralPresence = 0;
    SimulatedCamera other({}, absent);
    UnitInfo::Control none(&other.device);
    none.InquireAvailable();
    EXPECT_FALSE(none.GetAvailable());
    EXPECT_FALSE(none.Contains(72));
    ExpectError<InvalidOperationException>([&] { none.GetUnitInfo(72); }, L"UnitInfo id 72 not found.");

    // Rewriting the map as empty and inquiring again must drop id 72, so each inquiry clears the
    // earlier lists before reading.
    sim.peripherals.WriteUnitMap(UnitMapImage{});
    map.InquireAvailable();
    EXPECT_FALSE(map.Contains(72));
}
