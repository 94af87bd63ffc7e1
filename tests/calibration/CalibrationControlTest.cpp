/*
 * Tests CalibrationControl against the simulated camera of CalibrationCamera. Refresh is checked
 * for what it reads from the calibration block and for each refusal; DSNU and PRNU arrays covering
 * the image columns are checked for how they are widened to the sensor width and laid out in the
 * working bank for each sensor name; gains are checked against each calibration version's
 * encoding; and the black-level and defect-pixel features are checked for forwarding. Most tests
 * write through the control, then inspect the raw working-memory words or the transaction log, and
 * read back to check the round trip.
 */
#include "CalibrationCamera.h"

#include "core/Exception.h"

#include <cmath>
#include <numeric>
#include <string>

namespace VynCalibrationTest {
namespace {


// The default info is version 1 with bits 0 to 9 set, so every capability the tests use is
// present.
SimCalibration Sensor(uint16_t width, uint16_t lines, const char* name, uint32_t info = kVersion1 | 0x3FF)
{
    SimCalibration calibration;
    calibration.sensorWidth = width;
    calibration.sensorLines = lines;
    calibration.sensorName = std::string(name);
    calibration.info = info;
    return calibration;
}

// The gains first, then 1.0 up to the sensor width of the gain tests.
constexpr size_t kGainSensor = 1024;
// Rows list only the gains they care about; the rest are neutral 1.0 so SetPRNU gets a full
// 1024-entry array.
std::vector<double> Padded(std::vector<double> gains)
{
    gains.resize(kGainSensor, 1.0);
    return gains;
}

// The refresh: what it reads and each refusal.

TEST(CalibrationRefresh, ReadsTheSensorSizeAndNameAndKeepsTheLineGroupingConsistent)
{
    CalibrationCamera rig{CalibrationSetup(Sensor(4096, 1, "QX4K7"))};
    EXPECT_EQ(rig.calibration.GetSensorWidth(), 4096u);
    EXPECT_EQ(rig.calibration.GetSensorLines(), 1u);
    EXPECT_EQ(std::wstring(rig.calibration.GetSensorName().CStr()), L"QX4K7");
    EXPECT_EQ(rig.calibration.GetInfo(), kVersion1 | 0x3FF);
    // The video controller reads the same register as the line grouping.
    EXPECT_EQ(rig.controller.GetLineGrouping(), 1u);
    EXPECT_TRUE(rig.calibration.GetAvailable());
    EXPECT_TRUE(rig.calibration.GetDSNUAvailable());
    EXPECT_TRUE(rig.calibration.GetPRNUAvailable());
}

// With the info register not reported, the control reads version 0 with bits 0 to 6, 0x7F: DSNU,
// PRNU, init, reset and load/save are present, erase is not. The largest version-0 gain
// 1.999755859375 is 2 minus 2^-12.
TEST(CalibrationRefresh, AnInfoRegisterAnsweringTheAddressErrorCountsAsVersion0WithBits0To6)
{
    SimCalibration calibration = Sensor(4096, 1, "QX4K7");
    calibration.info.reset();
    CalibrationCamera rig{CalibrationSetup(calibration)};
    EXPECT_EQ(rig.calibration.GetInfo(), 0x7Fu);
    EXPECT_TRUE(rig.calibration.GetDSNUAvailable());
    EXPECT_TRUE(rig.calibration.GetPRNUAvailable());
    EXPECT_TRUE(rig.calibration.GetInitAvailable());
    EXPECT_TRUE(rig.calibration.GetResetAvailable());
    EXPECT_TRUE(rig.calibration.GetLoadSaveAvailable());
    EXPECT_FALSE(rig.calibration.GetEraseAvailable());
    EXPECT_DOUBLE_EQ(rig.calibration.GetMaxPRNU(), 1.999755859375);
}

TEST(CalibrationRefresh, RefusesACameraThatDoesNotDescribeItsSensor)
{
    struct Case {
        const char* what;
        CalibrationSetup setup;
        const wchar_t* message;
    };
    CalibrationSetup noList{Sensor(4096, 1, "QX4K7")};
    noList.calibration.hasList = false;
    CalibrationSetup noHead{Sensor(4096, 1, "QX4K7")};
    noHead.calibration.headFeatures = false;
    // The head-features refusal needs both the calibration's head features and the capability
    // inquiry turned off.
    noHead.capabilityInquiry = 0;
    CalibrationSetup noSize{Sensor(4096, 1, "QX4K7")};
    noSize.calibration.reportsSensorSize = false;
    const Case cases[] = {
        {"no list", noList, L"Calibartion list control not available."},
        {"no head features", noHead, L"Head features not available."},
        {"no sensor size", noSize, L"Sensor size information unavailable."},
    };
    // Taken by value because its setup is changed before use.
    for (Case row : cases) {
        SCOPED_TRACE(row.what);
        // Construction must not refresh, or the constructor itself would throw.
        row.setup.refresh = false;
        CalibrationCamera rig(row.setup);
        ExpectError<InvalidOperationException>([&] { rig.calibration.Refresh(); }, row.message);
    }
}

TEST(CalibrationRefresh, WithoutCoefficientsStopsBeforeTheList)
{
    // Info 0x30 lacks the coefficient bits, so Refresh stops before the list and the sensor width
    // stays 0; by the expected message the same info also lacks load and save.
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7", kVersion1 | 0x30)};
    setup.calibration.hasList = false;
    CalibrationCamera rig(setup);
    EXPECT_FALSE(rig.calibration.GetDSNUAvailable());
    EXPECT_EQ(rig.calibration.GetSensorWidth(), 0u);
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetDSNU(); },
                                           L"Non uniformity coefficient list control unavailable.");
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetMaxFlashIndex(); },
                                           L"Load and save operations not available.");
}

// Refresh accepts these sensors; the layout chosen from the sensor name refuses them only when a
// transfer is attempted, in both directions, and before anything is written.
TEST(CalibrationRefresh, ASensorOutsideTheLayoutTableIsRefusedAtItsFirstTransfer)
{
    struct Case {
        const char* what;
        SimCalibration calibration;
        const wchar_t* message;
    };
    SimCalibration unnamed = Sensor(4096, 1, "");
    unnamed.sensorName.reset();
    const Case cases[] = {
        {"name not reported", unnamed, L"Sensor name information unavailable."},
        {"empty name", Sensor(4096, 1, ""), L"Sensor name information unavailable."},
        {"unknown name", Sensor(4096, 1, "QX9K9"), L"Unsupported sensor."},
        // More words than one region holds in each layout.
        {"one run too long", Sensor(4096, 3, "QX4K7"), L"Unsupported sensor."},
        {"halves too long", Sensor(4104, 2, "QX2x2K7"), L"Unsupported sensor."},
        {"blocks too many", Sensor(4096, 3, "QX4K35"), L"Unsupported sensor."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CalibrationCamera rig{CalibrationSetup(row.calibration)};
        // The array is sized width times lines, so the length check passes and the refusal comes
        // from the layout.
        const std::vector<uint16_t> values(rig.calibration.GetSensorWidth() * rig.calibration.GetSensorLines(), 7);
        const uint64_t mark = rig.Mark();
        ExpectError<InvalidOperationException>([&] { rig.calibration.SetDSNU(values.data(), values.size()); },
                                               row.message);
        ExpectError<InvalidOperationException>([&] { rig.calibration.GetDSNU(); }, row.message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
}

// Refreshing again with an info lacking the coefficient bits clears the width, the name and DSNU
// availability instead of keeping the earlier sensor's.
TEST(CalibrationRefresh, ANewOpenForgetsTheLastCamerasSensor)
{
    CalibrationCamera rig{CalibrationSetup(Sensor(4096, 1, "QX4K7"))};
    rig.camera.GetRegisters().Poke(rig.Block(CR::Info), kVersion1 | 0x30);
    rig.calibration.Refresh();
    EXPECT_EQ(rig.calibration.GetSensorWidth(), 0u);
    EXPECT_TRUE(rig.calibration.GetSensorName().IsEmpty());
    EXPECT_FALSE(rig.calibration.GetDSNUAvailable());
}

// Image columns and the sensor.

TEST(CalibrationColumns, AMonochromeImageIsWidenedWithItsEdgeValues)
{
    // The image covers columns 512 to 1535 of a 4096-column sensor, so the array must hold exactly
    // 1024 values and a 4096-long one is refused.
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7")};
    setup.startX = 512;
    setup.sizeX = 1024;
    CalibrationCamera rig(setup);
    const std::vector<uint16_t> values = Ramp(1024, 1000);
    ExpectError<ArgumentException>([&] { rig.calibration.SetDSNU(values.data(), 4096); },
                                   L"Invalid value for argument DSNUCoeffs: Array length must be 1024.");

    const uint64_t mark = rig.Mark();
    rig.calibration.SetDSNU(values.data(), values.size());
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 4096);
    // Columns left of the image repeat the first value, 1000; columns right of it repeat the last,
    // 1000 + 1023 = 2023.
    for (size_t column = 0; column < 512; ++column)
        ASSERT_EQ(raw[column], 1000) << column;
    for (size_t column = 512; column < 1536; ++column)
        ASSERT_EQ(raw[column], values[column - 512]) << column;
    for (size_t column = 1536; column < 4096; ++column)
        ASSERT_EQ(raw[column], 2023) << column;
    // Info bit 0: the DSNU write ends with 0 at +4.
    const std::vector<Transaction> writes = rig.Writes(mark);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().address, rig.Block(CR::DsnuWritten));
    EXPECT_EQ(writes.back().value, 0u);

    // Only the image columns come back, not the widened sensor row.
    const Array<uint16_t> read = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end()), values);
}

// In colour the fill keeps each column's parity relative to the image edge: left of the start,
// even distance takes the first value and odd the second; from start plus width on, the
// next-to-last and last values alternate to the sensor's end.
TEST(CalibrationColumns, AColourImageContinuesItsTwoColumnPattern)
{
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7")};
    setup.startX = 512;
    setup.sizeX = 1024;
    setup.colour = true;
    CalibrationCamera rig(setup);
    const std::vector<uint16_t> values = Ramp(1024, 1000);
    rig.calibration.SetDSNU(values.data(), values.size());
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 4096);
    EXPECT_EQ(raw[0], 1000);    // S - 512: even distance, the first value
    EXPECT_EQ(raw[510], 1000);
    EXPECT_EQ(raw[511], 1001);  // odd distance, the second
    EXPECT_EQ(raw[1536], 2022); // S + W: the next-to-last
    EXPECT_EQ(raw[1537], 2023);
    EXPECT_EQ(raw[4094], 2022);
    EXPECT_EQ(raw[4095], 2023);
}

TEST(CalibrationColumns, TheBinningFactorScalesTheImageColumns)
{
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7")};
    CalibrationCamera rig(setup);
    // With binning 2, a width of 512 and a start of 256 cover sensor columns 512 to 1535, so 1024
    // coefficients are needed and 512 is refused.
    rig.controller.SetHorizontalBinning(2);
    rig.controller.SetImageSizeX(512);
    rig.controller.SetImageStartX(256);
    const std::vector<uint16_t> values = Ramp(1024, 1000);
    ExpectError<ArgumentException>([&] { rig.calibration.SetDSNU(values.data(), 512); },
                                   L"Invalid value for argument DSNUCoeffs: Array length must be 1024.");
    rig.calibration.SetDSNU(values.data(), values.size());
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 4096);
    // Column 511 is fill and column 512 the first image value, both 1000; column 1535 is the last
    // image value, 2023.
    EXPECT_EQ(raw[511], 1000);
    EXPECT_EQ(raw[512], 1000);
    EXPECT_EQ(raw[1535], 2023);
    const Array<uint16_t> read = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end()), values);
}

TEST(CalibrationColumns, AnImageAsWideAsTheSensorIsReadWhole)
{
    // The mode's width is 0, meaning the whole sensor, so the read returns all 4096 raw words
    // unchanged.
    CalibrationCamera rig{CalibrationSetup(Sensor(4096, 1, "QX4K7"))};
    const std::vector<uint16_t> raw = Ramp(4096, 3);
    rig.SetRawWords(CR::DsnuOffset, raw);
    const Array<uint16_t> read = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end()), raw);
}

TEST(CalibrationColumns, ImageColumnsBeyondTheSensorAreRefusedWithoutATransfer)
{
    // The mode is as wide as its own sensor; the calibration's is narrower.
    CalibrationSetup setup{Sensor(2048, 1, "QX2K7")};
    CalibrationCamera rig(setup);
    rig.controller.SetImageSizeX(512);
    // Columns 1536 to 2047 fit the 2048-column sensor until SensorSize is poked to 1024 columns
    // and one line and refreshed; then both directions throw before any access reaches a list
    // bank.
    rig.controller.SetImageStartX(1536);
    const std::vector<uint16_t> values(512, 9);
    rig.camera.GetRegisters().Poke(CR::SensorSize, 1024u << 16 | 1);
    rig.calibration.Refresh();
    const uint64_t mark = rig.Mark();
    EXPECT_THROW(rig.calibration.SetDSNU(values.data(), values.size()), ArgumentException);
    EXPECT_THROW(rig.calibration.GetDSNU(), ArgumentException);
    for (const Transaction& entry : rig.Since(mark))
        EXPECT_LT(entry.address, rig.Bank(0)) << "a list transfer";
}

TEST(CalibrationColumns, TheColumnCheckTable)
{
    struct Case {
        CalibrationColumns columns;
        bool accepted;
    };
    // The third value is the width and the fourth the start, as the trace and the past-the-width
    // row show: on 4096 columns 3072 + 1024 fits and 3073 + 1024 does not, width 0 is refused, and
    // with the last field false a single column is refused while two at 4094 fit.
    const Case cases[] = {
        {{1, 4096, 1024, 512, true}, true},
        {{1, 4096, 1024, 3072, true}, true},
        {{1, 4096, 1024, 3073, true}, false}, // S + W past the width
        {{1, 4096, 1, 0, true}, true},
        {{1, 4096, 0, 0, true}, false},
        {{1, 4096, 1, 0, false}, false}, // colour needs two columns
        {{1, 4096, 2, 4094, false}, true},
        {{1, 4096, 2, 5000, false}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.columns.start << "+" << row.columns.width);
        if (row.accepted) {
            EXPECT_NO_THROW(CheckCalibrationColumns(row.columns, L"DSNUCoeffs"));
        } else {
            EXPECT_THROW(CheckCalibrationColumns(row.columns, L"DSNUCoeffs"), ArgumentException);
        }
    }
}

// Sensor layouts, in the camera's raw banks.

TEST(CalibrationLayouts, TheQX8K35PutsEvenWordsFirstAndOddWordsInTheSecondHalf)
{
    // 8192 values go to the QX8K35 as even-indexed words in the first 8192 bytes and odd-indexed
    // words in the next 8192.
    CalibrationCamera rig{CalibrationSetup(Sensor(8192, 1, "QX8K35"))};
    const std::vector<uint16_t> values = Ramp(8192, 0);
    rig.calibration.SetDSNU(values.data(), values.size());
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 8192);
    for (size_t k = 0; k < 4096; ++k) {
        ASSERT_EQ(raw[k], 2 * k) << k;            // bytes 0 to 8191
        ASSERT_EQ(raw[4096 + k], 2 * k + 1) << k; // bytes 8192 to 16383
    }
    const Array<uint16_t> read = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end()), values);
}

TEST(CalibrationLayouts, TwoHalvesLieAt0AndAt8192Bytes)
{
    CalibrationCamera rig{CalibrationSetup(Sensor(2048, 2, "QX2x2K7"))};
    const std::vector<uint16_t> values = Ramp(4096, 100);
    rig.calibration.SetDSNU(values.data(), values.size());
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 8192);
    for (size_t k = 0; k < 2048; ++k) {
        ASSERT_EQ(raw[k], values[k]) << k;
        ASSERT_EQ(raw[4096 + k], values[2048 + k]) << k;
        ASSERT_EQ(raw[2048 + k], 0) << k; // between the halves: untouched
    }
    const Array<uint16_t> read = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(read.begin(), read.end()), values);
}

TEST(CalibrationLayouts, ListTransfersUseTheLargestBlocks)
{
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7")};
    setup.packetBytes = 64;
    CalibrationCamera rig(setup);
    // The block size the device chose from the 64-byte packets; 8192 bytes need ceil(8192 / block)
    // writes, for example 16 with 512-byte blocks.
    const size_t block = rig.device.GetMaxWriteBlockBytes();
    const std::vector<uint16_t> values = Ramp(4096, 1);
    const uint64_t mark = rig.Mark();
    rig.calibration.SetDSNU(values.data(), values.size());
    size_t listWrites = 0;
    for (const Transaction& entry : rig.Writes(mark))
        listWrites += entry.address >= rig.Bank(CR::WorkingBank) && entry.address < rig.Bank(CR::WorkingBank + 1);
    EXPECT_EQ(listWrites, (8192 + block - 1) / block);
    EXPECT_EQ(rig.RawWords(CR::DsnuOffset, 4096), values);
}

TEST(CalibrationLayouts, AnErrorInTheMiddleOfAWriteLeavesThePiecesBeforeIt)
{
    CalibrationSetup setup{Sensor(4096, 1, "QX4K7")};
    setup.packetBytes = 1024;
    CalibrationCamera rig(setup);
    const size_t block = rig.device.GetMaxWriteBlockBytes();
    // The error is set at the third block's start, so the first two blocks are written before the
    // transfer fails: word block - 1 lies at byte 2 * block - 2, inside them, while the last word
    // stays 0.
    const uint32_t failing = rig.Bank(CR::WorkingBank, static_cast<uint32_t>(2 * block));
    rig.camera.GetRegisters().SetErrorCode(failing, ResponseCode::DataError);
    const std::vector<uint16_t> values(4096, 0x1234);
    EXPECT_THROW(rig.calibration.SetDSNU(values.data(), values.size()), XFerException);
    rig.camera.GetRegisters().SetErrorCode(failing, 0);
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 4096);
    EXPECT_EQ(raw[0], 0x1234);
    EXPECT_EQ(raw[block - 1], 0x1234);
    EXPECT_EQ(raw[4095], 0);
}

// PRNU encodings.

TEST(CalibrationGains, Version0ChoosesTheFinestShiftThatHoldsEveryGain)
{
    struct Case {
        std::vector<double> gains;
        uint32_t shift;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {{0.9375, 1.0, 1.062469482421875}, 4, {0x8000, 0, 0x7FF0}},
        {{1.0, 1.5, 0.5}, 0, {0, 0x4000, 0xC000}},
        {{0.0, 1.999755859375, 1.0}, 0, {0x8000, 0x7FF8, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.shift);
        CalibrationCamera rig{CalibrationSetup(Sensor(kGainSensor, 1, "QX2K7", kVersion0 | 0x3FF))};
        const std::vector<double> gains = Padded(row.gains);
        rig.calibration.SetPRNU(gains.data(), gains.size());
        EXPECT_EQ(rig.camera.GetRegisters().Peek(rig.Block(CR::PrnuShift)), row.shift);
        EXPECT_EQ(rig.RawWords(CR::PrnuOffset, 3), row.words);
        const Array<double> read = rig.calibration.GetPRNU();
        for (size_t i = 0; i < row.gains.size(); ++i)
            EXPECT_NEAR(read[i], row.gains[i], std::ldexp(8.0, -15 - static_cast<int>(row.shift))) << i;
    }
}

TEST(CalibrationGains, Version0ReadsTheWordWithTheCamerasShift)
{
    CalibrationCamera rig{CalibrationSetup(Sensor(kGainSensor, 1, "QX2K7", kVersion0 | 0x3FF))};
    // At shift 0, 0xC000 (-16384) reads as 1 - 0.5 = 0.5 and 0x4000 as 1.5; after poking shift 1
    // the same 0xC000 reads as 1 - 16384 / 65536 = 0.75.
    rig.SetRawWords(CR::PrnuOffset, {0xC000, 0x4000});
    const Array<double> atShift0 = rig.calibration.GetPRNU();
    EXPECT_EQ(atShift0[0], 0.5);
    EXPECT_EQ(atShift0[1], 1.5);
    rig.camera.GetRegisters().Poke(rig.Block(CR::PrnuShift), 1);
    EXPECT_EQ(rig.calibration.GetPRNU()[0], 0.75);
}

TEST(CalibrationGains, GainsOutsideTheRangeOrNaNAreRefusedAndNothingIsWritten)
{
    struct Case {
        uint32_t info;
        double gain;
        const wchar_t* message;
    };
    // Each version's message gives its range to six decimals; a value above the maximum, a
    // negative one or NaN is refused before any write.
    const wchar_t* const v0 =
        L"Invalid value for argument PRNUCoeffs: All values must be between 0.000000 and 1.999756.";
    const wchar_t* const v1 =
        L"Invalid value for argument PRNUCoeffs: All values must be between 0.000000 and 3.999939.";
    const Case cases[] = {
        {kVersion0 | 0x3FF, 2.5, v0},      {kVersion0 | 0x3FF, -0.1, v0}, {kVersion0 | 0x3FF, std::nan(""), v0},
        {kVersion1 | 0x3FF, 4.0, v1},      {kVersion1 | 0x3FF, -0.5, v1}, {kVersion1 | 0x3FF, std::nan(""), v1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << (row.info >> 24) << " " << row.gain);
        CalibrationCamera rig{CalibrationSetup(Sensor(kGainSensor, 1, "QX2K7", row.info))};
        const std::vector<double> gains = Padded({1.0, row.gain});
        const uint64_t mark = rig.Mark();
        ExpectError<ArgumentException>([&] { rig.calibration.SetPRNU(gains.data(), gains.size()); }, row.message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
}

TEST(CalibrationGains, Version1StoresSixteenThousandthsWithoutAShift)
{
    // Version 1 stores gain * 16384 unsigned: 1.0 is 16384 and 3.99993896484375 is 65535, the
    // largest gain; the shift register is never written.
    CalibrationCamera rig{CalibrationSetup(Sensor(kGainSensor, 1, "QX2K7"))};
    const std::vector<double> gains = Padded({1.0, 0.0, 3.99993896484375});
    const uint64_t mark = rig.Mark();
    rig.calibration.SetPRNU(gains.data(), gains.size());
    for (const Transaction& entry : rig.Writes(mark))
        EXPECT_NE(entry.address, rig.Block(CR::PrnuShift));
    EXPECT_EQ(rig.RawWords(CR::PrnuOffset, 3), (std::vector<uint16_t>{16384, 0, 65535}));
    const Array<double> read = rig.calibration.GetPRNU();
    EXPECT_EQ(read[0], 1.0);
    EXPECT_EQ(read[2], 3.99993896484375);
    EXPECT_DOUBLE_EQ(rig.calibration.GetMaxPRNU(), 3.99993896484375);
    EXPECT_EQ(rig.calibration.GetMinPRNU(), 0.0);
}

TEST(CalibrationGains, AnotherVersionIsUnsupported)
{
    // Version 2 is unknown, so every getter that depends on the version throws instead of
    // guessing.
    CalibrationCamera rig{CalibrationSetup(Sensor(kGainSensor, 1, "QX2K7", 2u << 24 | 0x3FF))};
    const wchar_t* const message = L"Unsupported calibration control version.";
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetDSNUAvailable(); }, message);
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetPRNUAvailable(); }, message);
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetMaxPRNU(); }, message);
    ExpectError<InvalidOperationException>([&] { rig.calibration.GetMinPRNU(); }, message);
    ExpectError<InvalidOperationException>([&] { rig.calibration.ReadPRNU(true); }, message);
}

// Black level and defect pixels.

TEST(CalibrationControls, TheBlackLevelAndDefectPixelControlsAreForwarded)
{
    // The default fixture's features 30 and 31: the black level lands in the low 12 bits of
    // feature 30's control, and enabling defect correction sets the On bit of feature 31.
    CalibrationCamera rig;
    EXPECT_TRUE(rig.calibration.GetBlackLevelOffsetAvailable());
    EXPECT_TRUE(rig.calibration.GetAutoBlackLevelOffsetAvailable());
    EXPECT_TRUE(rig.calibration.GetDefectPixelCorrectionAvailable());
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 10u);
    EXPECT_EQ(rig.calibration.GetMaxBlackLevelOffset(), 255u);
    rig.calibration.SetBlackLevelOffset(77);
    EXPECT_EQ(rig.features.GetControl(30) & 0xFFFu, 77u);
    rig.calibration.SetDefectPixelCorrectionEnabled(true);
    EXPECT_TRUE(rig.calibration.GetDefectPixelCorrectionEnabled());
    EXPECT_NE(rig.features.GetControl(31) & FeatureRegister::On, 0u);
}

} // namespace
} // namespace VynCalibrationTest
