/*
 * Tests FeatureRegisterModel and PeripheralAreaModel, which place simulated feature registers and
 * peripheral blocks in a RegisterSpace. Each test first defines a few camera registers, then
 * builds a model over the same space, and then reads quadlets back through the space. This shows
 * how the model merges its bits with existing registers and how values change from one read to the
 * next.
 */
#include "sim/FeatureRegisterModel.h"
#include "sim/PeripheralAreaModel.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace CVynUSB3::Sim;
using namespace CVynUSB3::Sim::FeatureRegister;

namespace {

// Records a non-fatal failure when the read does not return Complete; in that case it returns 0.
uint32_t Read(RegisterSpace& space, uint32_t address)
{
    uint32_t value = 0;
    EXPECT_EQ(space.ReadQuadlet(address, value), ResponseCode::Complete);
    return value;
}

} // namespace

TEST(FeatureRegisterModel, PresenceMaskSharesTheLowWordWithTheCapabilityBits)
{
    RegisterSpace space;
    // The camera's capability bit is defined before the model is built, and the model ORs its
    // presence bits into the same word: 0x10 becomes 0x80000010 while features 0 and 32 are
    // present.
    space.Define(PresenceMaskLow, {0x10, RegisterAccess::ReadOnly}); // a capability bit of the camera
    SimFeature luma = SimFeature::IntegerInBlock(32, 0, 100, 5, Readable);
    FeatureRegisterModel model(space, {SimFeature::Integer(0, 0, 255, 1, Readable | Writable), luma});
    EXPECT_EQ(Read(space, PresenceMaskHigh), 0x80000000u);
    EXPECT_EQ(Read(space, PresenceMaskLow), 0x80000010u);
    // After SetPresenceMask(0x1), the high word is 0 and the low word keeps 0x10 beside bit 0,
    // which gives 0x11.
    model.SetPresenceMask(0x1);
    EXPECT_EQ(Read(space, PresenceMaskHigh), 0u);
    EXPECT_EQ(Read(space, PresenceMaskLow), 0x11u);
    EXPECT_EQ(Read(space, luma.GetAbsoluteBlockAddress() + 8), 5u);
    EXPECT_EQ(Read(space, AbsoluteOffsetAddress(32)), luma.GetAbsoluteOffset());
}

TEST(FeatureRegisterModel, TheCameraKeepsItsOwnBitsAndOwnsTheValueInAutoMode)
{
    RegisterSpace space;
    SimFeature gain = SimFeature::Integer(8, 0, 4095, 100, Readable | Writable | AutoCapable);
    // NotWritableDuringAcquisition is the bit 27 (0x08000000) that the read-back below keeps,
    // whatever the host writes.
    gain.control |= NotWritableDuringAcquisition;
    gain.autoTarget = 103;
    FeatureRegisterModel model(space, {gain, SimFeature::Integer(2, 0, 10, 3, Readable)});

    // Bit 27 stays; other bits are stored as written.
    space.WriteQuadlet(ControlAddress(8), 0x80000000u | 200);
    EXPECT_EQ(Read(space, ControlAddress(8)), 0x88000000u | 200);
    // A feature that is not writable keeps its value.
    space.WriteQuadlet(ControlAddress(2), 7);
    EXPECT_EQ(Read(space, ControlAddress(2)) & ValueMask, 3u);

    // In auto mode each read moves the value one step toward autoTarget 103: 101, 102, 103, then
    // it stays at 103. Values written during auto mode are ignored.
    space.WriteQuadlet(ControlAddress(8), Auto | 100);
    EXPECT_EQ(Read(space, ControlAddress(8)) & ValueMask, 101u);
    space.WriteQuadlet(ControlAddress(8), Auto | 5); // ignored while in auto
    EXPECT_EQ(Read(space, ControlAddress(8)) & ValueMask, 102u);
    EXPECT_EQ(Read(space, ControlAddress(8)) & ValueMask, 103u);
    EXPECT_EQ(Read(space, ControlAddress(8)) & ValueMask, 103u); // settled
    // Clearing Auto leaves 103 both in what a read returns and in the stored register.
    space.WriteQuadlet(ControlAddress(8), 100); // auto off keeps the reached value
    EXPECT_EQ(Read(space, ControlAddress(8)), 0x08000000u | 103);
    EXPECT_EQ(space.Peek(ControlAddress(8)), 0x08000000u | 103);
}

TEST(FeatureRegisterModel, OnePushRunsForSomeReadsThenSetsItsResult)
{
    RegisterSpace space;
    SimFeature shutter = SimFeature::Float(7, 1.0f, 3.0f, 1.0f, Readable | Writable | OnePushCapable);
    // With onePushReads 2, the OnePush bit stays set for two reads and clears on the third; the
    // float result is then 2.0.
    shutter.onePushReads = 2;
    FeatureRegisterModel model(space, {shutter});
    space.WriteQuadlet(ControlAddress(7), OnePush);
    EXPECT_EQ(model.GetOnePushCommands(7), 1u);
    EXPECT_NE(Read(space, ControlAddress(7)) & OnePush, 0u);
    EXPECT_NE(Read(space, ControlAddress(7)) & OnePush, 0u);
    EXPECT_EQ(Read(space, ControlAddress(7)) & OnePush, 0u);
    EXPECT_EQ(std::bit_cast<float>(Read(space, shutter.GetAbsoluteBlockAddress() + 8)), 2.0f);
}

TEST(PeripheralAreaModel, BlocksMoveWithTheDirectoryAndTheUnitMapFillsItsBlock)
{
    RegisterSpace space;
    // The capability register is preset to 0x10, and after the model is built it reads 0x19
    // because the model adds its own bits.
    space.Define(PeripheralRegister::Capabilities, {0x10, RegisterAccess::ReadOnly});
    SimPeripherals layout;
    layout.peripheralPresence |= PeripheralRegister::PresenceBit(13);
    PeripheralAreaModel model(space, layout);
    EXPECT_EQ(Read(space, PeripheralRegister::Capabilities), 0x19u);
    EXPECT_EQ(model.GetBlockAddress(10), 0xF0F10500u);
    const std::vector<uint8_t> expected = UnitMapImage::Default().ToBytes();
    std::vector<uint8_t> block(expected.size());
    EXPECT_EQ(space.ReadBlock(model.GetBlockAddress(10), block), ResponseCode::Complete);
    EXPECT_EQ(block, expected);

    // After Relocate, block 13 lies at its new address and the old block-10 address is undefined,
    // so the old addresses are removed from the space, not copied.
    model.Relocate(0x100, 0x3C400000);
    EXPECT_EQ(model.GetBlockAddress(13), 0xF0F00A80u);
    EXPECT_TRUE(space.IsDefined(0xF0F00A80u));
    EXPECT_FALSE(space.IsDefined(0xF0F10500u));
    // DefineListWindow makes the address that GetListAddress(1, 8, 0x40) reports (0xF2800040)
    // readable.
    model.DefineListWindow(1, 8, 0x100);
    EXPECT_EQ(model.GetListAddress(1, 8, 0x40), 0xF2800040u);
    EXPECT_TRUE(space.IsDefined(0xF2800040u));
}
