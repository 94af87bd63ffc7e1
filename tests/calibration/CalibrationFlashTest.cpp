/*
 * Tests the flash save, load and erase operations and the init and reset commands of
 * CalibrationControl. AccessesOf condenses the transaction log into a comparable list, dropping
 * routine accesses and merging adjacent blocks of one kind into runs, so each test can state the
 * exact order: select the channel in the status word, copy regions between the working and flash
 * banks, then touch the handshake. The refusal tables check the message and that no write was
 * logged.
 */
#include "CalibrationCamera.h"

#include "core/Exception.h"

#include <functional>
#include <string>

namespace VynCalibrationTest {
namespace {

// Info bits 0 to 9, every capability.
constexpr uint32_t kAllBits = 0x3FF;
constexpr uint32_t kDsnuAndPrnu = CR::DsnuPresent | CR::PrnuPresent;

// One step of an access sequence: a quadlet, or consecutive blocks of one
// kind merged into one run of a list bank.
struct Access {
    TransactionKind kind;
    uint32_t address;
    uint32_t valueOrBytes;

    bool operator==(const Access&) const = default;
};

// Lets gtest print a mismatching Access; std::hex stays in effect for the value after the address
// too.
std::ostream& operator<<(std::ostream& out, const Access& access)
{
    return out << static_cast<int>(access.kind) << "@" << std::hex << access.address << ":" << access.valueOrBytes;
}

// The accesses of the operation, without the ones every operation may make
// (the boot status, the list base and the peripheral directory).
std::vector<Access> AccessesOf(const std::vector<Transaction>& log)
{
    std::vector<Access> accesses;
    for (const Transaction& entry : log) {
        // Accesses any operation may make are dropped so the expected lists hold only the
        // operation's own steps.
        if (entry.address == 0xF0F00F24 || entry.address == 0xF0F00F28 || entry.address == 0xF0F00480 ||
            entry.address == 0xF0F0047C)
            continue;
        const bool block = entry.kind == TransactionKind::ReadBlock || entry.kind == TransactionKind::WriteBlock;
        if (!block) {
            accesses.push_back({entry.kind, entry.address, entry.value});
            continue;
        }
        const auto bytes = static_cast<uint32_t>(entry.data.size());
        // A block joins the last run when it has the same kind and starts where that run ends:
        // writes of 1024 bytes at 0x1000 and 0x1400 become one 2048-byte run at 0x1000.
        if (!accesses.empty() && accesses.back().kind == entry.kind &&
            accesses.back().address + accesses.back().valueOrBytes == entry.address)
            accesses.back().valueOrBytes += bytes;
        else
            accesses.push_back({entry.kind, entry.address, bytes});
    }
    return accesses;
}

// Only the info word is set; the flash tests do not depend on the sensor.
SimCalibration WithInfo(uint32_t info)
{
    SimCalibration calibration;
    calibration.info = info;
    return calibration;
}

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> values(bytes);
    // Byte i is seed + 7i modulo 256, for example 1, 8, 15 for seed 1; different seeds make the
    // two regions differ.
    for (size_t i = 0; i < bytes; ++i)
        values[i] = static_cast<uint8_t>(seed + i * 7);
    return values;
}

TEST(CalibrationFlash, SaveSelectsTheChannelCopiesBothRegionsToTheFlashBankAndWritesTheHandshake)
{
    CalibrationSetup setup(WithInfo(kVersion1 | kAllBits));
    setup.packetBytes = 1024;
    CalibrationCamera rig(setup);
    const std::vector<uint8_t> dsnu = Pattern(CR::RegionBytes, 1);
    const std::vector<uint8_t> prnu = Pattern(CR::RegionBytes, 2);
    rig.Model().SetWorking(CR::DsnuOffset, dsnu);
    rig.Model().SetWorking(CR::PrnuOffset, prnu);

    const uint64_t mark = rig.Mark();
    rig.calibration.Save(2);
    // Save(2) puts 2 << 12 (0x2000) in the status word, copies each region from the working bank
    // to the same offset of the flash bank, then writes 0 to the handshake bank; channel 0 stays
    // all zero.
    const std::vector<Access> expected = {
        {TransactionKind::WriteQuadlet, CR::StatusWord, 2u << 12},
        {TransactionKind::ReadBlock, rig.Bank(CR::WorkingBank, CR::DsnuOffset), CR::RegionBytes},
        {TransactionKind::WriteBlock, rig.Bank(CR::FlashBank, CR::DsnuOffset), CR::RegionBytes},
        {TransactionKind::ReadBlock, rig.Bank(CR::WorkingBank, CR::PrnuOffset), CR::RegionBytes},
        {TransactionKind::WriteBlock, rig.Bank(CR::FlashBank, CR::PrnuOffset), CR::RegionBytes},
        {TransactionKind::WriteQuadlet, rig.Bank(CR::HandshakeBank), 0},
    };
    EXPECT_EQ(AccessesOf(rig.Since(mark)), expected);
    const std::vector<uint8_t> channel = rig.Model().GetFlashChannel(2);
    EXPECT_TRUE(std::equal(dsnu.begin(), dsnu.end(), channel.begin() + CR::DsnuOffset));
    EXPECT_TRUE(std::equal(prnu.begin(), prnu.end(), channel.begin() + CR::PrnuOffset));
    EXPECT_EQ(rig.Model().GetFlashChannel(0), std::vector<uint8_t>(CR::BankBytes, 0));
}

TEST(CalibrationFlash, SaveWithoutCoefficientsOnlySelectsAndWritesTheHandshake)
{
    CalibrationCamera rig(CalibrationSetup(WithInfo(kVersion1 | (kAllBits & ~kDsnuAndPrnu))));
    const uint64_t mark = rig.Mark();
    rig.calibration.Save(1);
    // Without the DSNU and PRNU bits no region is copied; only the channel select and the
    // handshake remain.
    const std::vector<Access> expected = {
        {TransactionKind::WriteQuadlet, CR::StatusWord, 1u << 12},
        {TransactionKind::WriteQuadlet, rig.Bank(CR::HandshakeBank), 0},
    };
    EXPECT_EQ(AccessesOf(rig.Since(mark)), expected);
}

TEST(CalibrationFlash, LoadCopiesTheChannelBackReadsTheHandshakeAndRereadsTheControls)
{
    CalibrationSetup setup(WithInfo(kVersion1 | kAllBits));
    setup.packetBytes = 1024;
    CalibrationCamera rig(setup);
    const std::vector<uint8_t> saved = Pattern(CR::RegionBytes, 9);
    rig.Model().SetWorking(CR::DsnuOffset, saved);
    rig.calibration.Save(3);
    // The working DSNU region is zeroed after saving, so finding the pattern after Load proves the
    // copy back.
    rig.Model().SetWorking(CR::DsnuOffset, std::vector<uint8_t>(CR::RegionBytes, 0));
    // Keeps feature 30's upper bits and puts 99 in its low 12, changing the black level behind the
    // control's back.
    rig.features.SetControl(30, (rig.features.GetControl(30) & ~0xFFFu) | 99);

    const uint64_t mark = rig.Mark();
    rig.calibration.Load(3);
    // Load copies from the flash bank into the working bank, reads the handshake instead of
    // writing it, and then re-reads features 30 and 31, which is how the black level of 99 shows
    // up.
    const std::vector<Access> expected = {
        {TransactionKind::WriteQuadlet, CR::StatusWord, 3u << 12},
        {TransactionKind::ReadBlock, rig.Bank(CR::FlashBank, CR::DsnuOffset), CR::RegionBytes},
        {TransactionKind::WriteBlock, rig.Bank(CR::WorkingBank, CR::DsnuOffset), CR::RegionBytes},
        {TransactionKind::ReadBlock, rig.Bank(CR::FlashBank, CR::PrnuOffset), CR::RegionBytes},
        {TransactionKind::WriteBlock, rig.Bank(CR::WorkingBank, CR::PrnuOffset), CR::RegionBytes},
        {TransactionKind::ReadQuadlet, rig.Bank(CR::HandshakeBank), 0},
        {TransactionKind::ReadQuadlet, FeatureRegister::ControlAddress(30), rig.features.GetControl(30)},
        {TransactionKind::ReadQuadlet, FeatureRegister::ControlAddress(31), rig.features.GetControl(31)},
    };
    EXPECT_EQ(AccessesOf(rig.Since(mark)), expected);
    EXPECT_EQ(rig.Model().GetWorking(CR::DsnuOffset, CR::RegionBytes), saved);
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 99u);
}

TEST(CalibrationFlash, EraseSelectsTheChannelAndSendsTheCommand)
{
    CalibrationCamera rig(CalibrationSetup(WithInfo(kVersion1 | kAllBits)));
    rig.Model().SetWorking(CR::DsnuOffset, Pattern(CR::RegionBytes, 4));
    // Channels 1 and 2 both hold data first, so erasing 1 shows up as all zero while 2 keeps its
    // data.
    rig.calibration.Save(1);
    rig.calibration.Save(2);
    const uint64_t mark = rig.Mark();
    rig.calibration.Erase(1);
    const std::vector<Access> expected = {
        {TransactionKind::WriteQuadlet, CR::StatusWord, 1u << 12},
        {TransactionKind::WriteQuadlet, rig.Block(CR::Command), CR::Erase},
    };
    EXPECT_EQ(AccessesOf(rig.Since(mark)), expected);
    EXPECT_EQ(rig.Model().GetFlashChannel(1), std::vector<uint8_t>(CR::BankBytes, 0));
    EXPECT_NE(rig.Model().GetFlashChannel(2), std::vector<uint8_t>(CR::BankBytes, 0));
}

TEST(CalibrationFlash, FlashOperationsAreRefusedWithoutTheCameraOrDuringAcquisitionOrPastTheLastChannel)
{
    struct Case {
        const char* what;
        uint32_t info;
        bool acquiring;
        std::function<void(CalibrationControl&)> call;
        std::wstring message;
    };
    // Index 0 is valid, so these three fail only on availability or acquisition.
    const auto save = [](CalibrationControl& c) { c.Save(0); };
    const auto load = [](CalibrationControl& c) { c.Load(0); };
    const auto erase = [](CalibrationControl& c) { c.Erase(0); };
    // Drops the flash and erase bits, leaving the rest.
    const uint32_t noFlash = kVersion1 | (kAllBits & ~(CR::FlashAvailable | CR::EraseAvailable));
    const Case cases[] = {
        {"save unavailable", noFlash, false, save, L"Load and save operations not available."},
        {"load unavailable", noFlash, false, load, L"Load and save operations not available."},
        {"erase unavailable", noFlash, false, erase, L"Erase operation not available."},
        {"save acquiring", kVersion1 | kAllBits, true, save, L"Cannot save calibration data during acquisition."},
        {"load acquiring", kVersion1 | kAllBits, true, load, L"Cannot load calibration data during acquisition."},
        {"erase acquiring", kVersion1 | kAllBits, true, erase, L"Cannot erase calibration data during acquisition."},
        {"save past the last", kVersion1 | kAllBits, false, [](CalibrationControl& c) { c.Save(4); },
         MessageOf([] { throw ArgumentOutOfRangeException(L"index"); })},
        {"erase past the last", kVersion1 | kAllBits, false, [](CalibrationControl& c) { c.Erase(4); },
         MessageOf([] { throw ArgumentOutOfRangeException(L"index"); })},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CalibrationCamera rig(CalibrationSetup(WithInfo(row.info)));
        rig.SetAcquiring(row.acquiring);
        const uint64_t mark = rig.Mark();
        // Only the message text is compared; the index cases expect the out-of-range message for
        // the argument "index", since 4 is past the maximum of 3.
        EXPECT_EQ(MessageOf([&] { row.call(rig.calibration); }), row.message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
    CalibrationCamera rig(CalibrationSetup(WithInfo(kVersion1 | kAllBits)));
    EXPECT_EQ(rig.calibration.GetMaxFlashIndex(), 3u);
}

TEST(CalibrationCommands, InitAndResetFollowTheirVersionsAcquisitionRules)
{
    struct Case {
        const char* what;
        uint32_t info;
        bool init;
        const wchar_t* message; // null: carried out while acquiring
    };
    // Version 1 without the two bits that forbid init and reset during acquisition.
    const uint32_t v1NoRules = kVersion1 | (kAllBits & ~(CR::InitNotDuringAcquisition | CR::ResetNotDuringAcquisition));
    // Version 0 always refuses init while acquiring and allows reset; version 1 refuses each only
    // when its bit is set; a missing availability bit is refused first.
    const Case cases[] = {
        {"init, version 0", kVersion0 | kAllBits, true, L"Cannot call calibration init during acquisition."},
        {"init, version 1 with bit 7", kVersion1 | kAllBits, true, L"Cannot call calibration init during acquisition."},
        {"init, version 1 without", v1NoRules, true, nullptr},
        {"reset, version 0", kVersion0 | kAllBits, false, nullptr},
        {"reset, version 1 with bit 8", kVersion1 | kAllBits, false,
         L"Cannot call calibration reset during acquisition."},
        {"reset, version 1 without", v1NoRules, false, nullptr},
        {"init unavailable", kVersion1 | (kAllBits & ~CR::InitAvailable), true, L"Init operation not available."},
        {"reset unavailable", kVersion1 | (kAllBits & ~CR::ResetAvailable), false, L"Reset operation not available."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CalibrationCamera rig(CalibrationSetup(WithInfo(row.info)));
        rig.SetAcquiring(true);
        const uint64_t mark = rig.Mark();
        const auto command = [&] {
            if (row.init)
                rig.calibration.Init();
            else
                rig.calibration.Reset();
        };
        if (row.message != nullptr) {
            ExpectError<InvalidOperationException>(command, row.message);
            EXPECT_TRUE(rig.Writes(mark).empty());
        } else {
            command();
            // A permitted command is one write of the command code to the block's command
            // register.
            ASSERT_EQ(rig.Writes(mark).size(), 1u);
            EXPECT_EQ(rig.Writes(mark)[0].address, rig.Block(CR::Command));
            EXPECT_EQ(rig.Writes(mark)[0].value, row.init ? CR::Initialise : CR::Reset);
        }
    }
}

TEST(CalibrationCommands, InitFillsTheCoefficientsAndTheBlackLevelIsRereadAndResetClearsThem)
{
    // Init makes the model fill the coefficients with a DSNU of 256 and a gain of 1.0 and sets the
    // black level to 64; reset clears them to 0, and both are seen through the control afterwards.
    CalibrationCamera rig(CalibrationSetup(WithInfo(kVersion1 | kAllBits)));
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 10u);
    rig.calibration.Init();
    EXPECT_EQ(rig.Model().GetInitialiseCount(), 1u);
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 64u); // from the cache, re-read by Init
    const Array<uint16_t> dsnu = rig.calibration.GetDSNU();
    EXPECT_EQ(dsnu[0], 256);
    EXPECT_EQ(dsnu[251], 256);
    EXPECT_EQ(rig.calibration.GetPRNU()[7], 1.0);

    rig.calibration.Reset();
    EXPECT_EQ(rig.Model().GetResetCount(), 1u);
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 0u);
    EXPECT_EQ(rig.calibration.GetDSNU()[0], 0);
}

} // namespace
} // namespace VynCalibrationTest
