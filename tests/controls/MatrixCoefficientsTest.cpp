/*
 * Tests the colour matrix control on a simulated camera, where a 3x3 matrix and three offsets are
 * held as twelve signed 16-bit values with twelve fraction bits. Each test builds a MatrixCamera,
 * which attaches a MatrixPeripheralModel to the register block of the matrix peripheral and
 * usually refreshes the control's availability. The test then drives the control's setters and
 * getters. It checks the values the model holds and the transactions logged after a Mark, through
 * Writes or Since. The order the tests rely on is refresh first, then the accessors; without the
 * refresh every accessor is refused.
 */
#include "SimulatedCamera.h"

#include "controls/MatrixCoefficients.h"
#include "core/Exception.h"
#include "sim/MatrixPeripheralModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

using namespace VynControlsTest;
namespace Peripheral = CVynUSB3::Sim::PeripheralRegister;

namespace {

using Values = std::array<int16_t, SimMatrix::ValueCount>;

// A default layout with the matrix's presence bit OR-ed into the presence word, so that a refresh
// finds the peripheral.
SimPeripherals WithMatrix()
{
    SimPeripherals layout;
    layout.peripheralPresence |= Peripheral::PresenceBit(SimMatrix::PeripheralIndex);
    return layout;
}

// A colour camera with the matrix peripheral, and the library's matrix
// refreshed as the camera's open step does.
struct MatrixCamera {
    // The initial argument is the register state the model starts from. Passing false for refresh
    // leaves the control unrefreshed, so a test can call InquireAvailable itself and catch its
    // failure.
    explicit MatrixCamera(SimMatrix initial = {}, bool refresh = true)
        : camera(sim.camera.GetRegisters(), sim.peripherals.GetBlockAddress(SimMatrix::PeripheralIndex), initial)
    {
        if (refresh)
            matrix.InquireAvailable();
    }
    // The block address the tests add ValuesOffset or ControlWordOffset to when they match logged
    // write addresses.
    uint32_t Base() const { return sim.peripherals.GetBlockAddress(SimMatrix::PeripheralIndex); }

    // Declared before camera and matrix because fields are built in declaration order, and both of
    // those take parts of sim while they are constructed.
    SimulatedCamera sim{SimFeature::Typical(), WithMatrix()};
    MatrixPeripheralModel camera;
    MatrixCoefficients matrix{&sim.device};
};

// Copied into std::vector so EXPECT_EQ compares element by element and prints both sides on a
// mismatch.
std::vector<float> AsVector(const Array<float>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

// The values a default SimMatrix reads back as; the later tests rely on it, since setting these
// with zero offsets writes nothing.
const Array<float> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(MatrixCoefficients, ValuesAreStoredInTwelveFractionBitsRoundedToTheNearestStep)
{
    struct Row {
        float value;
        int16_t stored;
    };
    // Each value is multiplied by 4096 and rounded to the nearest step. For example, 0.1 × 4096 =
    // 409.6 gives 410, and -0.1 gives -410. The largest value, 32767/4096, is 7.999755859375, and
    // -8.0 gives -32768.
    const Row rows[] = {
        {1.0f, 4096},
        {2.0f, 8192},
        {0.0f, 0},
        {7.999755859375f, 32767},
        {-8.0f, static_cast<int16_t>(-32768)},
        {-1.0f, -4096},
        {-0.5f, -2048},
        {-0.1f, -410},
        {0.1f, 410},
        {1.0f / 8192.0f, 1}, // exactly half a step rounds away from zero
        {-1.0f / 8192.0f, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A fresh camera for each row, so that values left by an earlier row cannot make this
        // row's values look unchanged and skip the write.
        MatrixCamera c;
        // The value in the last coefficient, the other eight and the offsets
        // as the identity with zero offsets.
        Array<float> matrix = kIdentity;
        matrix[8] = row.value;
        c.matrix.SetCoefficients(matrix);
        // The offset is the third offset, which lands at stored index 11, after the nine
        // coefficients at 0 to 8.
        Array<float> offsets = {0, 0, row.value};
        c.matrix.SetOffsets(offsets);
        const Values stored = c.camera.GetStoredValues();
        EXPECT_EQ(stored[8], row.stored);
        EXPECT_EQ(stored[11], row.stored);
        // The static encoder is checked as well, so that it agrees with what the setters store.
        EXPECT_EQ(MatrixCoefficients::Encode(row.value), row.stored);
    }
}

TEST(MatrixCoefficients, ANewMatrixIsOneBlockWriteThenTheUpdateRequest)
{
    SimMatrix initial;
    initial.enabled = true;
    // The camera starts enabled, with an all-zero matrix and raw offsets of 100, -200 and 300.
    initial.values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 100, -200, 300};
    MatrixCamera c(initial);

    const size_t mark = c.sim.Mark();
    c.matrix.SetCoefficients(kIdentity);
    const std::vector<Transaction> writes = c.sim.Writes(mark);
    // Exactly two writes. The first is one 24-byte block, which is twelve 16-bit values, so the
    // offsets go out with the new matrix. The second is a single quadlet to the control word.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].kind, TransactionKind::WriteBlock);
    EXPECT_EQ(writes[0].address, c.Base() + MatrixPeripheralModel::ValuesOffset);
    EXPECT_EQ(writes[0].data.size(), 24u);
    EXPECT_EQ(writes[1].kind, TransactionKind::WriteQuadlet);
    EXPECT_EQ(writes[1].address, c.Base() + MatrixPeripheralModel::ControlWordOffset);
    EXPECT_EQ(writes[1].value, 0x00000003u) << "the enabled bit stays, the update request is added";

    // The identity, followed by the camera's offsets as they were (a
    // negative one decoded and encoded again keeps its value).
    const Values identity = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096, 100, -200, 300};
    // The offsets read at refresh were decoded to floats and encoded again. For example, -200/4096
    // becomes -200 again, because every raw step is exact in a float.
    EXPECT_EQ(c.camera.GetAppliedValues(), identity);
    EXPECT_EQ(c.camera.GetUpdateRequests(), 1u);
    EXPECT_TRUE(c.camera.IsEnabled());

    // New offsets carry the matrix just set; a second write keeps it exact.
    c.matrix.SetOffsets(Array<float>{-1.0f, 0.5f, 0.0f});
    const Values withOffsets = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096, -4096, 2048, 0};
    EXPECT_EQ(c.camera.GetAppliedValues(), withOffsets);
    EXPECT_EQ(AsVector(c.matrix.GetCoefficients()), AsVector(kIdentity));
    EXPECT_EQ(AsVector(c.matrix.GetOffsets()), (std::vector<float>{-1.0f, 0.5f, 0.0f}));
}

TEST(MatrixCoefficients, TheSameValuesTwiceWriteOnce)
{
    struct Row {
        const char* name;
        bool cache;
        Array<float> matrix;
        uint32_t blockWrites;
    };
    // With the cache on, the second call compares against what the library last sent, so even 0.1
    // writes once. With the cache off, 0.5 is exactly 2048/4096 and compares equal, but 0.1 reads
    // back as 0.10009765625, so it is written again.
    const Row rows[] = {
        {"cache on", true, {0.1f, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        // Off, the camera's copy is compared: 0.1 comes back as 410/4096.
        {"cache off, exact values", false, {0.5f, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {"cache off, a value the camera rounds", false, {0.1f, 0, 0, 0, 1, 0, 0, 0, 1}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MatrixCamera c;
        // Set after the camera's construction, because the SimulatedCamera constructor turns the
        // cache on; its destructor turns it back on.
        GlobalOptions::SetRegisterCacheEnabled(row.cache);
        c.matrix.SetCoefficients(row.matrix);
        c.matrix.SetCoefficients(row.matrix);
        // Every block write is followed by its own update request, so the two counts match.
        EXPECT_EQ(c.camera.GetBlockWrites(), row.blockWrites);
        EXPECT_EQ(c.camera.GetUpdateRequests(), row.blockWrites);
    }
    // The camera's own values need no write either.
    MatrixCamera c;
    const size_t mark = c.sim.Mark();
    c.matrix.SetCoefficients(kIdentity);
    c.matrix.SetOffsets(Array<float>{0, 0, 0});
    EXPECT_TRUE(c.sim.Writes(mark).empty());
}

TEST(MatrixCoefficients, WrongLengthsAndValuesOutsideTheRangeAreRefusedBeforeAnyTransaction)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        bool offsets;
        Array<float> values;
        bool outOfRange;
        const wchar_t* argument;
        const wchar_t* message;
    };
    const wchar_t* matrixLength = L"Invalid value for argument matrix: matrix must be a 9-element array.";
    const wchar_t* offsetLength = L"Invalid value for argument offset: offset must be a 3-element array.";
    const wchar_t* matrixRange =
        L"Invalid value for argument matrix: Argument matrix out of range: One or more coefficients are out of range.";
    const wchar_t* offsetRange =
        L"Invalid value for argument offset: Argument offset out of range: One or more coefficients are out of range.";
    // The length check comes before the range check. 8.0 is one step above the largest value,
    // 32767/4096, so it is refused rather than clamped. NaN and infinities count as out of range.
    const Row rows[] = {
        {"8 coefficients", false, {1, 0, 0, 0, 1, 0, 0, 0}, false, L"matrix", matrixLength},
        {"10 coefficients", false, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, false, L"matrix", matrixLength},
        {"no coefficients", false, {}, false, L"matrix", matrixLength},
        {"8.0", false, {1, 0, 0, 0, 1, 0, 0, 0, 8.0f}, true, L"matrix", matrixRange},
        {"below -8.0", false, {-8.0001f, 0, 0, 0, 1, 0, 0, 0, 1}, true, L"matrix", matrixRange},
        {"NaN coefficient", false, {1, 0, 0, 0, nan, 0, 0, 0, 1}, true, L"matrix", matrixRange},
        {"infinite coefficient", false, {1, 0, 0, 0, 1, 0, 0, 0, -inf}, true, L"matrix", matrixRange},
        {"2 offsets", true, {0, 0}, false, L"offset", offsetLength},
        {"9 offsets", true, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, L"offset", offsetLength},
        {"offset 8.0", true, {0, 8.0f, 0}, true, L"offset", offsetRange},
        {"NaN offset", true, {nan, 0, 0}, true, L"offset", offsetRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MatrixCamera c;
        const size_t mark = c.sim.Mark();
        try {
            if (row.offsets)
                c.matrix.SetOffsets(row.values);
            else
                c.matrix.SetCoefficients(row.values);
            ADD_FAILURE() << "no error";
        } catch (const ArgumentException& error) {
            // Range failures must raise the derived out-of-range type, while length failures raise
            // only the base ArgumentException.
            EXPECT_EQ(dynamic_cast<const ArgumentOutOfRangeException*>(&error) != nullptr, row.outOfRange);
            EXPECT_STREQ(error.GetArgumentName(), row.argument);
            EXPECT_STREQ(error.GetMessage(), row.message);
        }
        // Since rather than Writes, so even a read before the refusal would fail the test.
        EXPECT_TRUE(c.sim.Since(mark).empty());
        // The coefficients keep the refreshed identity after a refused offset call too.
        EXPECT_EQ(AsVector(c.matrix.GetCoefficients()), AsVector(kIdentity));
    }
}

TEST(MatrixCoefficients, EnableAndDisableWriteTheControlWordOnlyOnAChange)
{
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        MatrixCamera c;
        GlobalOptions::SetRegisterCacheEnabled(cache);
        struct Step {
            bool enable;
            std::optional<uint32_t> written;
        };
        // The default camera starts disabled. A repeated state must write nothing, with the cache
        // on and off alike, and each change writes the control word once.
        const Step steps[] = {
            {true, 0x00000003u}, {true, std::nullopt}, {false, 0x00000001u}, {false, std::nullopt}, {true, 0x00000003u},
        };
        for (const Step& step : steps) {
            const size_t mark = c.sim.Mark();
            c.matrix.SetEnabled(step.enable);
            const std::vector<Transaction> writes = c.sim.Writes(mark);
            if (step.written) {
                ASSERT_EQ(writes.size(), 1u);
                // The control word is written at the block's base address.
                EXPECT_EQ(writes[0].address, c.Base());
                EXPECT_EQ(writes[0].value, *step.written);
            } else {
                EXPECT_TRUE(writes.empty());
            }
            EXPECT_EQ(c.camera.IsEnabled(), step.enable);
            EXPECT_EQ(c.matrix.GetEnabled(), step.enable);
        }
    }
}

TEST(MatrixCoefficients, RefreshReadsTheCameraAndGettersThenCostNoTransaction)
{
    SimMatrix initial;
    initial.enabled = true;
    // The raw values include both ends of the range, for example -4095 reads as -0.999755859375
    // and 32767 as 7.999755859375.
    initial.values = {4096, -4095, 2048, 0, 8192, 32767, -32767, 1, 0, 10, 20, -30};
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        MatrixCamera c(initial);
        GlobalOptions::SetRegisterCacheEnabled(cache);
        const size_t mark = c.sim.Mark();
        EXPECT_TRUE(c.matrix.GetEnabled());
        const std::vector<float> coefficients = AsVector(c.matrix.GetCoefficients());
        const std::vector<float> offsets = AsVector(c.matrix.GetOffsets());
        // With the cache on, the getters answer from the refresh without any transaction. With it
        // off, they query the camera again.
        EXPECT_EQ(c.sim.Since(mark).empty(), cache);
        std::vector<float> expected;
        // Dividing by 4096 is exact in a float for these integers, so the expected vectors can be
        // compared with EXPECT_EQ.
        for (int16_t raw : initial.values)
            expected.push_back(static_cast<float>(raw) / 4096.0f);
        EXPECT_EQ(coefficients, std::vector<float>(expected.begin(), expected.begin() + 9));
        EXPECT_EQ(offsets, std::vector<float>(expected.begin() + 9, expected.end()));
    }
}

TEST(MatrixCoefficients, AnotherVersionFailsTheRefresh)
{
    SimMatrix initial;
    initial.version = 1;
    // Not refreshed in the constructor, so the version failure surfaces inside the try block
    // below.
    MatrixCamera c(initial, false);
    try {
        c.matrix.InquireAvailable();
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        // The base Exception type is expected, not an argument or operation error.
        EXPECT_STREQ(error.GetTypeName(), L"Exception");
        EXPECT_STREQ(error.GetMessage(), L"Matrix coefficient version not supported.");
    }
}

TEST(MatrixCoefficients, EveryAccessorNeedsThePeripheral)
{
    struct Row {
        const char* name;
        bool present;
        bool refreshed;
    };
    // Two ways to be unavailable: the peripheral is missing but the control was refreshed, or the
    // peripheral is present but the control was never refreshed.
    const Row cameras[] = {{"camera without the matrix", false, true}, {"matrix never refreshed", true, false}};
    const std::vector<std::pair<const char*, std::function<void(MatrixCoefficients&)>>> accessors = {
        {"GetEnabled", [](auto& m) { m.GetEnabled(); }},
        {"SetEnabled", [](auto& m) { m.SetEnabled(true); }},
        {"GetCoefficients", [](auto& m) { m.GetCoefficients(); }},
        {"GetOffsets", [](auto& m) { m.GetOffsets(); }},
        {"SetCoefficients", [](auto& m) { m.SetCoefficients(kIdentity); }},
        // The availability comes before the length check.
        {"SetOffsets", [](auto& m) { m.SetOffsets(Array<float>{}); }},
    };
    for (const Row& camera : cameras) {
        SimulatedCamera sim(SimFeature::Typical(), camera.present ? WithMatrix() : SimPeripherals{});
        // The model is created only when the peripheral exists; optional avoids building it
        // otherwise.
        std::optional<MatrixPeripheralModel> model;
        if (camera.present)
            model.emplace(sim.camera.GetRegisters(), sim.peripherals.GetBlockAddress(SimMatrix::PeripheralIndex));
        MatrixCoefficients matrix(&sim.device);
        if (camera.refreshed)
            matrix.InquireAvailable();
        EXPECT_FALSE(matrix.GetAvailable());
        const size_t mark = sim.Mark();
        for (const auto& [name, accessor] : accessors) {
            SCOPED_TRACE(std::string(camera.name) + ": " + name);
            // Structured bindings cannot be captured by a lambda before C++20, so accessor is
            // captured again through an init-capture.
            ExpectError<InvalidOperationException>([&, &access = accessor] { access(matrix); }, L"Matrix control not available.");
        }
        // Every refusal comes before any transaction, across all six accessors.
        EXPECT_TRUE(sim.Since(mark).empty());
    }
}
