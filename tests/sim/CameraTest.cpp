/*
 * Tests the simulated camera as the host sees it through CameraLink. They cover the register
 * values read while opening, how boot status, the optional registers and the Initialize register's
 * busy bit respond to the model and to writes, how a multi-port camera's ports are listed and
 * share one register space, which product ids each family's model gets, and plugging, refused
 * opens and refused alternate settings. Each test shapes a CameraModel, then reads and writes
 * registers with real request packets, so the bus, the USB layer and the camera's register
 * handling all take part.
 */
#include "CameraLink.h"

#include "core/Exception.h"
#include "sim/SimProductIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using namespace VynTest;
namespace SimProductIds = CVynUSB3::Sim::SimProductIds;

namespace {

TEST(SimCamera, AnswersTheRegistersOfTheOpenSequence)
{
    CameraModel model = CameraModel::ForFamily(8, L"S-8", 3);
    model.capabilityInquiry = 0x00000410; // capability word and transfer-mode register present
    model.capabilityWord = 1u << 21;
    model.firmwareVersion = 0x0F0A0002;
    model.revision = 0x0409ABCD;
    model.bootStatusLow = 0x00000123;
    CameraLink link(model);

    struct Read {
        uint32_t address;
        uint32_t value;
    };
    // Apart from Initialize, each expected value is the one set on the model above or a zero
    // default. TransferMode answers at all only because bit 10 of the capability inquiry is set.
    const Read reads[] = {
        {CameraRegister::Initialize, 0x00000032}, // two slave bits, port capacity 2
        {CameraRegister::CapabilityInquiry, 0x00000410},
        {CameraRegister::CapabilityWord, 1u << 21},
        {CameraRegister::BootStatusLow, 0x00000123},
        {CameraRegister::BootStatusHigh, 0},
        {CameraRegister::OverTemperatureStatus, 0},
        {CameraRegister::FirmwareVersion, 0x0F0A0002},
        {CameraRegister::Revision, 0x0409ABCD},
        {CameraRegister::TransferMode, 0},
    };
    for (const Read& read : reads)
        EXPECT_EQ(link.ReadQuadlet(read.address), read.value) << std::hex << read.address;

    // Poke changes the register directly rather than over the bus, and the following read through
    // the link must already see the new value.
    link.camera.GetRegisters().Poke(CameraRegister::OverTemperatureStatus, 2);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::OverTemperatureStatus), 2u);
}

TEST(SimCamera, BootStatusBit62FollowsTheIsoEnableBit)
{
    CameraLink link;
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::BootStatusHigh), 0u);
    EXPECT_EQ(link.WriteQuadlet(CameraRegister::IsoEnable, 0x80000000), 0);
    // Bit 62 of the 64-bit boot status is bit 62 - 32 = 30 of the high word, hence 0x40000000 once
    // IsoEnable's bit 31 is set.
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::BootStatusHigh), 0x40000000u);
    EXPECT_EQ(link.WriteQuadlet(CameraRegister::IsoEnable, 0), 0);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::BootStatusHigh), 0u);
}

TEST(SimCamera, OptionalRegistersFollowTheCapabilityBits)
{
    CameraModel noInquiry = CameraModel::ForFamily(6);
    noInquiry.capabilityInquiry = 0; // its capability word, bit 21 included, cannot be read
    CameraModel without = CameraModel::ForFamily(6);
    without.capabilityWord = 0;
    struct Case {
        const char* name;
        CameraModel model;
        uint32_t address;
        bool present;
    };
    const Case cases[] = {
        {"capability word without inquiry bit 4", noInquiry, CameraRegister::CapabilityWord, false},
        {"high boot status without a readable capability word", noInquiry, CameraRegister::BootStatusHigh, false},
        {"transfer mode without inquiry bit 10", noInquiry, CameraRegister::TransferMode, false},
        {"high boot status without capability bit 21", without, CameraRegister::BootStatusHigh, false},
        {"high boot status with capability bit 21", CameraModel::ForFamily(6), CameraRegister::BootStatusHigh, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraLink link(c.model);
        // The raw answer is needed here because ReadQuadlet returns only the data quadlet and
        // hides the rcode.
        auto answer = link.Transact(ReadQuadletRequest(1, c.address));
        ASSERT_TRUE(answer.has_value());
        // An absent register must answer AddressError in bits 12 to 15 of the second quadlet, a
        // present one 0.
        EXPECT_EQ((QuadletAt(*answer, 1) >> 12) & 0xF, c.present ? 0u : ResponseCode::AddressError);
    }
}

TEST(SimCamera, InitialiseCommandKeepsBit31SetForTheConfiguredReads)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.busyReadsAfterInitialise = 3;
    model.busyReadsAfterPlug = 1;
    CameraLink link(model);
    // With busyReadsAfterPlug at 1, only the first read after plugging shows bit 31.
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::Initialize) >> 31, 1u) << "still starting after the plug";
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::Initialize) >> 31, 0u);

    // Commands with bit 31 clear are accepted with rcode 0, yet the register still reads 0
    // afterwards.
    for (uint32_t command : {0x10000000u, 0x08000000u})
        EXPECT_EQ(link.WriteQuadlet(CameraRegister::Initialize, command), 0);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::Initialize), 0u) << "commands are not stored";

    // Writing bit 31 makes the next three reads show 0x80000000, matching
    // busyReadsAfterInitialise, and the fourth shows 0. Only this write is counted as an
    // initialise command, not the two earlier ones.
    EXPECT_EQ(link.WriteQuadlet(CameraRegister::Initialize, 0x80000000), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link.ReadQuadlet(CameraRegister::Initialize), 0x80000000u);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::Initialize), 0u);
    EXPECT_EQ(link.camera.GetDeviceRegisters().GetInitialiseCommands(), 1u);

    // NeverReady keeps bit 31 set. Sixty reads are a sample of that.
    link.camera.GetDeviceRegisters().StartInitialising(CameraModel::NeverReady);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(link.ReadQuadlet(CameraRegister::Initialize) >> 31, 1u) << "a camera that stays busy";
}

TEST(SimCamera, PortsShareOneRegisterSpaceAndCarryTheMasterSerial)
{
    CameraLink link(CameraModel::ForFamily(9, L"MP-1", 3));
    const std::vector<UsbDeviceEntry> entries = link.bus->ListDevices();
    ASSERT_EQ(entries.size(), 3u);
    std::set<uint16_t> productIds;
    for (const UsbDeviceEntry& entry : entries) {
        EXPECT_EQ(entry.identity.serialNumber, L"MP-1");
        EXPECT_EQ(entry.identity.vendorId, SimProductIds::VendorId);
        productIds.insert(entry.identity.productId);
    }
    EXPECT_EQ(productIds.size(), 3u);
    // Only the master port carries the family's product id. The other two ports have ids that are
    // not known products, yet all three ids differ.
    EXPECT_EQ(entries[0].identity.productId, SimProductIds::OfFamily(9));
    EXPECT_FALSE(SimProductIds::IsKnownProduct(entries[1].identity.productId));
    EXPECT_FALSE(SimProductIds::IsKnownProduct(entries[2].identity.productId));
    EXPECT_EQ(entries[0].identity.description, L"SIM-F9 SuperSpeed Camera Master");

    // The fault always hits writes on port 0 only. A write through port 2 succeeds and reaches the
    // shared registers, while the same write back on port 0 returns DataError.
    link.camera.GetFaults().Add(ControlFault::ErrorCode(ResponseCode::DataError).OnPort(0).Always());
    link.OpenPort(2);
    EXPECT_EQ(link.WriteQuadlet(CameraRegister::IsoEnable, 0x80000000), 0);
    EXPECT_EQ(link.camera.GetRegisters().Peek(CameraRegister::IsoEnable), 0x80000000u);
    const std::vector<Transaction> log = link.camera.GetLog().GetEntries();
    // Only the one write through port 2 has been logged so far.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].port, 2u);
    link.OpenPort(0);
    EXPECT_EQ(link.WriteQuadlet(CameraRegister::IsoEnable, 0), ResponseCode::DataError);
}

TEST(SimCamera, ModelsForEveryListedFamilyUseItsProductList)
{
    for (uint32_t family : SimProductIds::ListedFamilies) {
        const CameraModel model = CameraModel::ForFamily(family);
        EXPECT_EQ(model.productId, SimProductIds::OfFamily(family)) << family;
        EXPECT_EQ(model.vendorId, SimProductIds::VendorId);
        EXPECT_EQ(model.GetDeviceFamily(), family);
    }
    // 14 is not a listed family, so ForFamily throws.
    EXPECT_THROW(CameraModel::ForFamily(14), CVynUSB3::ArgumentException);

    const CameraModel shared = CameraModel::OfSharedProduct();
    EXPECT_TRUE(SimProductIds::InFamilyList(8, shared.productId) && SimProductIds::InFamilyList(10, shared.productId));
    EXPECT_EQ(shared.GetDeviceFamily(), 8u) << "family 8 is looked up before family 10";
    EXPECT_FALSE(SimProductIds::IsKnownProduct(CameraModel::OfUnknownProduct().productId));
    EXPECT_EQ(CameraModel::OfUnknownProduct().vendorId, SimProductIds::VendorId);
    EXPECT_EQ(CameraModel::OfUnknownProduct().GetDeviceFamily(), 0u);
    const CameraModel foreign = CameraModel::OfAnotherVendor();
    EXPECT_NE(foreign.vendorId, SimProductIds::VendorId);
    EXPECT_TRUE(SimProductIds::IsKnownProduct(foreign.productId)) << "only its vendor tells it apart";
    EXPECT_EQ(foreign.GetDeviceFamily(), 0u);
    // Six ports is out of range for a model and throws.
    EXPECT_THROW(CameraModel::ForFamily(5, L"S", 6), CVynUSB3::ArgumentOutOfRangeException);
}

TEST(SimCamera, PlugsAndUnplugsAsAWholeOrPortByPort)
{
    auto bus = std::make_shared<SimBus>();
    {
        Camera camera(CameraModel::ForFamily(7, L"PP", 2));
        camera.PlugInto(bus);
        // Plugging a camera that is already plugged throws rather than adding its ports twice.
        EXPECT_THROW(camera.PlugInto(bus), CVynUSB3::InvalidOperationException);
        camera.UnplugPort(1);
        ASSERT_EQ(bus->ListDevices().size(), 1u);
        camera.PlugPort(1);
        ASSERT_EQ(bus->ListDevices().size(), 2u);
        camera.Unplug();
        EXPECT_TRUE(bus->ListDevices().empty());
        EXPECT_FALSE(camera.IsPlugged());
        // Plugged again just before the scope ends, so the destructor is what must take its ports
        // off the bus.
        camera.PlugInto(bus);
    }
    EXPECT_TRUE(bus->ListDevices().empty()) << "a camera that goes away unplugs itself";
}

} // namespace

// Bit 31 may also stay for a time: it clears once both the reads and the
// time have passed.
TEST(SimCamera, InitialisingCanLastATime)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.busyReadsAfterInitialise = 1;
    model.busyTimeAfterInitialise = std::chrono::milliseconds(150);
    CameraLink link(model);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(link.WriteQuadlet(CameraRegister::Initialize, 0x80000000), 0);
    int busyReads = 0;
    // Loops while bit 31 stays set. It can only end once both the one busy read and the 150 ms
    // have passed.
    while ((link.ReadQuadlet(CameraRegister::Initialize) & 0x80000000u) != 0)
        ++busyReads;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_GE(busyReads, 1);
}

// A port may refuse to be opened a number of times, and refuse one of its
// alternate settings while still listing it.
TEST(SimCamera, PortsRefuseOpensAndAlternateSettingsOnRequest)
{
    auto bus = std::make_shared<SimBus>();
    Camera camera(CameraModel::ForFamily(5));
    camera.PlugInto(bus);
    camera.GetPort(0).RefuseOpens(2);
    UsbPort device(bus);
    // RefuseOpens(2) makes the first two opens fail with GeneralFailure, and the third succeeds.
    EXPECT_FALSE(device.Open(0));
    EXPECT_EQ(device.GetLastError(), UsbError::GeneralFailure);
    EXPECT_FALSE(device.Open(0));
    ASSERT_TRUE(device.Open(0));

    camera.GetPort(0).RefuseAltSetting(2);
    EXPECT_TRUE(device.SetAltSetting(1));
    EXPECT_FALSE(device.SetAltSetting(2));
    EXPECT_EQ(device.GetLastError(), UsbError::GeneralFailure);
    // The refused request leaves the port on setting 1 from the call before, and the refused
    // setting is still listed.
    EXPECT_EQ(camera.GetPort(0).GetAltSetting(), 1);
    EXPECT_EQ(device.GetAltSettings().size(), CameraModel::StandardAltSettings(0x0300).size());
    // Passing false lifts the refusal, so setting 2 can be chosen again.
    camera.GetPort(0).RefuseAltSetting(2, false);
    EXPECT_TRUE(device.SetAltSetting(2));
}
