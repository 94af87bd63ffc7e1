#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "device/OffsetMessenger.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VynDeviceTest;

namespace {

constexpr uint32_t kBlock = 0xF0F20000; // a byte area standing for a register block

struct OffsetLink {
    OffsetLink()
    {
        camera.GetRegisters().DefineMemory(kBlock, 256);
        device->SetCamera(0);
        camera.GetLog().Clear();
    }

    std::vector<uint32_t> Addresses()
    {
        std::vector<uint32_t> addresses;
        for (const Sim::Transaction& t : camera.GetLog().GetEntries())
            addresses.push_back(t.address);
        camera.GetLog().Clear();
        return addresses;
    }

    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5));
    TestDevice device;
};

} // namespace

// Every register operation lands at offset + address, or at the address
// itself when asked to; each form reaches the camera once.
TEST(OffsetMessenger, AddsItsOffsetUnlessAbsolute)
{
    OffsetLink link;
    OffsetMessenger block(link.device, kBlock);
    uint8_t bytes[4] = {1, 2, 3, 4};

    block.WriteQuadlet(0x10, 0xCAFEF00D);
    block.WriteBlock(0x20, bytes, 4);
    block.WriteBlock(0x24, Array<uint16_t>{0x0605, 0x0807});
    EXPECT_EQ(block.ReadQuadlet(0x10), 0xCAFEF00Du);
    EXPECT_EQ(block.ReadBlock<uint32_t>(0x20, 2), (Array<uint32_t>{0x04030201, 0x08070605}));
    uint8_t back[2] = {};
    block.ReadBlock(back, 0x21, 2);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[1], 3);
    EXPECT_EQ(link.Addresses(), (std::vector<uint32_t>{kBlock + 0x10, kBlock + 0x20, kBlock + 0x24, kBlock + 0x10,
                                                        kBlock + 0x20, kBlock + 0x21}));

    EXPECT_EQ(block.ReadQuadlet(Device::kFirmwareVersionRegister, true), 0x03020001u);
    block.WriteQuadlet(kBlock + 0x30, 7, true);
    block.WriteBlock(kBlock + 0x34, Array<uint8_t>{9}, true);
    EXPECT_EQ(block.ReadBlock<uint8_t>(kBlock + 0x30, 5, true), (Array<uint8_t>{7, 0, 0, 0, 9}));
    EXPECT_EQ(link.Addresses(), (std::vector<uint32_t>{Device::kFirmwareVersionRegister, kBlock + 0x30,
                                                        kBlock + 0x34, kBlock + 0x30}));

    // A new offset applies to every later call; the sum wraps in 32 bits.
    block.SetOffset(0xFFFFFFF0u);
    EXPECT_EQ(block.GetOffset(), 0xFFFFFFF0u);
    EXPECT_EQ(block.ReadQuadlet(kBlock + 0x40), 7u);
    EXPECT_EQ(link.Addresses(), std::vector<uint32_t>{kBlock + 0x30});
}

// Errors, locks and queries are the inner messenger's: an rcode error names
// the absolute address, and the queries answer what the device answers.
TEST(OffsetMessenger, ErrorsAndQueriesAreTheInnerMessengers)
{
    OffsetLink link;
    OffsetMessenger block(link.device, 0xF0F00F00);
    try {
        block.ReadQuadlet(0x80); // 0xF0F00F80 does not exist
        FAIL() << "no error";
    } catch (const XFerException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error reading at offset 0xF0F00F80 (RCode = 7).");
        EXPECT_EQ(error.GetRCode(), 7u);
    }
    try {
        block.ReadBlock<uint16_t>(0x40, 0);
        FAIL() << "no error";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Array bound exceeded.");
    }
    EXPECT_TRUE(block.IsOpen());
    EXPECT_STREQ(block.GetVersion().CStr(), L"1.2.3");
    EXPECT_EQ(block.GetRevision(), link.device->GetRevision());
    EXPECT_EQ(block.GetMaxReadBlockBytes(), 1008u);
    EXPECT_EQ(block.GetMaxWriteBlockBytes(), 1000u);
    EXPECT_EQ(block.GetBootStatus(), link.device->GetBootStatus());
    EXPECT_TRUE(block.Lock(true).IsHeld());
    EXPECT_TRUE(block.LockTransactions(true).IsHeld());

    link.device->Close();
    EXPECT_FALSE(block.IsOpen());
    EXPECT_THROW(block.ReadQuadlet(0x40), InvalidOperationException);
    EXPECT_THROW((void)block.Lock(true), InvalidOperationException);
}
