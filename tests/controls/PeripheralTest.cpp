/*
 * Tests how CustomPeripheral and ListControl decide presence and compute register addresses from a
 * simulated camera's peripheral area. Each test builds a SimPeripherals layout and a
 * SimulatedCamera on it, then refreshes the controls through Inquire under the device lock, as the
 * camera's open step does. It counts reads at the presence, directory and list-base registers in
 * the log after a Mark. The behaviour covered: capability bits decide whether a presence word is
 * read at all; addresses are read once and reused until the next refresh; an unavailable control
 * or a closed device is refused with a named error.
 */
#include "SimulatedCamera.h"

#include "controls/CustomPeripheral.h"
#include "controls/ListControl.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace VynControlsTest;
namespace Peripheral = CVynUSB3::Sim::PeripheralRegister;

namespace {

// Refreshed as the camera's open step does, under the device lock.
template <class Item>
void Inquire(SimulatedCamera& sim, Item& item)
{
    // The lock lives until the function returns, so the whole refresh runs under it.
    auto lock = sim.device.Lock(true);
    item.InquireAvailable();
}

// Counts only read transactions at one address; writes there are ignored.
size_t ReadsAt(const std::vector<Transaction>& entries, uint32_t address)
{
    size_t reads = 0;
    for (const Transaction& entry : entries)
        reads += entry.IsRead() && entry.address == address ? 1 : 0;
    return reads;
}

} // namespace

TEST(CustomPeripheral, PresenceWordIsReadOnlyWhenTheCapabilityBitAllows)
{
    struct Row {
        const char* name;
        bool hasPeripherals;
        uint32_t presence;
        uint32_t index;
        bool available;
    };
    // Index 0 maps to the most significant bit. Index 40 lies beyond the 32-bit word, so it is
    // unavailable even with every bit set. Without the capability bit an all-ones word is never
    // read.
    const Row rows[] = {
        {"present", true, Peripheral::PresenceBit(13), 13, true},
        {"other bit", true, Peripheral::PresenceBit(12), 13, false},
        {"index 0 is the top bit", true, 0x80000000u, 0, true},
        {"no peripherals at all", false, 0xFFFFFFFFu, 13, false},
        {"index beyond the word", true, 0xFFFFFFFFu, 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimPeripherals layout;
        layout.hasPeripherals = row.hasPeripherals;
        layout.peripheralPresence = row.presence;
        layout.unitMap.reset();
        SimulatedCamera sim({}, layout);
        CustomPeripheral peripheral(&sim.device, row.index, L"Matrix");
        EXPECT_FALSE(peripheral.GetAvailable());
        const size_t mark = sim.Mark();
        Inquire(sim, peripheral);
        EXPECT_EQ(peripheral.GetAvailable(), row.available);
        // One presence read when the capability bit allows it, none otherwise.
        EXPECT_EQ(ReadsAt(sim.Since(mark), Peripheral::PeripheralPresence), row.hasPeripherals ? 1u : 0u);
    }
}

TEST(CustomPeripheral, BlockAddressComesFromTheDirectoryOncePerRefresh)
{
    SimPeripherals layout;
    layout.directory = 0x100;
    layout.peripheralPresence = Peripheral::PresenceBit(13);
    layout.unitMap.reset();
    SimulatedCamera sim({}, layout);
    CustomPeripheral matrix(&sim.device, 13, L"Matrix");
    Inquire(sim, matrix);
    size_t mark = sim.Mark();
    EXPECT_EQ(matrix.GetBaseAddress(), 0xF0F00A80u);
    EXPECT_EQ(matrix.GetBaseAddress(), 0xF0F00A80u);
    // The two address calls cost a single directory read, so the address is kept after the first.
    EXPECT_EQ(ReadsAt(sim.Since(mark), Peripheral::Directory), 1u);
    matrix.EnsureAvailable();

    // Another camera model with the same object: the next refresh finds the
    // block where this camera has it.
    sim.peripherals.Relocate(0x003C4000, layout.listBase);
    Inquire(sim, matrix);
    EXPECT_EQ(matrix.GetBaseAddress(), 0xF0F10000u + 13 * 128);
}

TEST(CustomPeripheral, UnavailableControlsAreRefusedByName)
{
    SimulatedCamera sim;
    CustomPeripheral sequencer(&sim.device, PeripheralRegisters::Index::Sequencer,
                               PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::Sequencer));
    // The default layout leaves the sequencer absent, so the refusal names it through
    // PeripheralName.
    Inquire(sim, sequencer);
    ExpectError<InvalidOperationException>([&] { sequencer.EnsureAvailable(); },
                                           L"Sequencer control not available.");
    sim.device.Close();
    // Once the device is closed, even the availability query throws instead of returning false.
    ExpectError<InvalidOperationException>([&] { sequencer.GetAvailable(); }, L"Camera not connected.");
}

TEST(CustomPeripheral, AFailedPresenceReadKeepsThePreviousState)
{
    SimulatedCamera sim;
    CustomPeripheral unitMap(&sim.device, PeripheralRegisters::Index::UnitMap, L"Unit map");
    Inquire(sim, unitMap);
    ASSERT_TRUE(unitMap.GetAvailable());
    sim.camera.GetRegisters().SetErrorCode(Peripheral::PeripheralPresence, ResponseCode::AddressError);
    // The presence read fails with an address error, which surfaces as XFerException; the
    // availability from the earlier refresh is kept, not cleared.
    EXPECT_THROW(Inquire(sim, unitMap), XFerException);
    EXPECT_TRUE(unitMap.GetAvailable());
}

TEST(ListControl, AddressesAndPresence)
{
    SimPeripherals layout;
    // Only one list presence bit is set, so UserLut is found and UARTBuffers is not.
    layout.listPresence = Peripheral::PresenceBit(1);
    SimulatedCamera sim({}, layout);
    sim.peripherals.DefineListWindow(1, 8, 0x100);
    ListControl userLut(&sim.device, PeripheralRegisters::List::UserLut, L"UserLut");
    ListControl uart(&sim.device, PeripheralRegisters::List::UARTBuffers, L"UARTBuffers");
    Inquire(sim, userLut);
    Inquire(sim, uart);
    EXPECT_TRUE(userLut.GetAvailable());
    EXPECT_FALSE(uart.GetAvailable());

    size_t mark = sim.Mark();
    EXPECT_EQ(userLut.GetAddress(0x40, 8), 0xF2800040u);
    EXPECT_EQ(userLut.GetAddress(0x44, 8 + 16), 0xF2800044u); // bank bits above 15 fall away
    // Both address calls together read the list base once.
    EXPECT_EQ(ReadsAt(sim.Since(mark), Peripheral::ListBase), 1u);
    sim.device.WriteQuadlet(userLut.GetAddress(0x40, 8), 0xCAFE);
    EXPECT_EQ(sim.camera.GetRegisters().Peek(0xF2800040u), 0xCAFEu);

    // The base is read again after a refresh.
    sim.peripherals.Relocate(layout.directory, 0x3C000000);
    Inquire(sim, userLut);
    EXPECT_EQ(userLut.GetAddress(0x40, 8), 0xF1800040u);

    // Without the list capability bit the presence word is not read.
    SimPeripherals none = layout;
    none.hasLists = false;
    none.listPresence = 0xFFFFFFFF;
    SimulatedCamera bare({}, none);
    ListControl fpn(&bare.device, PeripheralRegisters::List::FPN, L"FPNList");
    mark = bare.Mark();
    Inquire(bare, fpn);
    EXPECT_FALSE(fpn.GetAvailable());
    // With hasLists false the refresh never reads the list presence word, even though every bit in
    // it is set.
    EXPECT_EQ(ReadsAt(bare.Since(mark), Peripheral::ListPresence), 0u);
}
