// The device members as a host uses them (public headers, the simulated
// camera): registers, the streaming settings, the over-temperature monitor.
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

class HostDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(5000);
    }

    // The camera's unit map: the block of custom peripheral 10, which the
    // camera locates through the quadlet offset in 0xF0F0047C.
    uint32_t UnitMapBlock()
    {
        constexpr uint32_t kDirectory = 0xF0F0047C;
        constexpr uint32_t kBlockBytes = 128;
        constexpr uint32_t kUnitMap = 10;
        return (camera.ReadRegister(kDirectory) | 0xFC3C0000u) * 4u + kBlockBytes * kUnitMap;
    }

    VynUSB3::GenericCamera camera;
};

template <class Error, class Call>
std::string RaisedMessage(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "nothing raised";
}

// The unit map's block ends in bytes the map does not use (its header counts
// the entries and factors that precede them): a scratch area of the camera.
TEST_F(HostDevice, RegistersAndBlocksReadBackWhatWasWrittenInTheCamerasByteOrder)
{
    const uint32_t block = UnitMapBlock();
    const uint32_t header = camera.ReadRegister(block);
    const uint32_t used = 4 * (1 + (header & 0xFF) + ((header >> 8) & 0xFF));
    ASSERT_GT(header & 0xFF, 0u) << "the unit map lists its units";
    // The block's last 16 bytes.
    ASSERT_LE(used, 112u);
    const uint32_t scratch = block + 112;

    camera.WriteRegister(scratch, 0x11223344);
    EXPECT_EQ(camera.ReadRegister(scratch), 0x11223344u);

    const std::vector<uint32_t> quadlets{0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    camera.WriteBlock(scratch, quadlets);
    EXPECT_EQ(camera.ReadBlockQuadlets(scratch, 4), quadlets);
    EXPECT_EQ(camera.ReadBlockWords(scratch + 2, 3), (std::vector<uint16_t>{0x0403, 0x0605, 0x0807}));
    std::vector<uint8_t> bytes = camera.ReadBlockBytes(scratch, 16);
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[i], i + 1) << "byte " << int(i);
    }

    // Three bytes change three bytes; words land in the same order.
    camera.WriteBlock(scratch, std::vector<uint8_t>{0xAA, 0xBB, 0xCC});
    camera.WriteBlock(scratch + 4, std::vector<uint16_t>{0xBEEF});
    EXPECT_EQ(camera.ReadBlockQuadlets(scratch, 2), (std::vector<uint32_t>{0x04CCBBAA, 0x0807BEEF}));
    // Nothing read, nothing written: empty answers, no transaction.
    EXPECT_TRUE(camera.ReadBlockBytes(scratch, 0).empty());
    camera.WriteBlock(scratch, std::vector<uint32_t>{});
    EXPECT_EQ(camera.ReadRegister(scratch), 0x04CCBBAAu);
    // The map itself still reads as it did.
    EXPECT_EQ(camera.ReadRegister(block), header);
}

TEST_F(HostDevice, BlocksLargerThanOnePacketAndUnansweredAddressesAreRefused)
{
    const uint32_t largest = camera.GetMaxReadBlockBytes();
    ASSERT_GT(largest, 0u);
    EXPECT_GT(camera.GetMaxWriteBlockBytes(), 0u);
    const uint32_t block = UnitMapBlock();
    const std::string tooLarge = RaisedMessage<VynUSB3::VynException>([&] { camera.ReadBlockBytes(block, largest + 1); });
    EXPECT_NE(tooLarge.find("endpoint packet length of"), std::string::npos) << tooLarge;
    // A count no packet could carry is refused the same way, before a
    // buffer of its size is made.
    EXPECT_EQ(RaisedMessage<VynUSB3::VynException>([&] { camera.ReadBlockQuadlets(block, 0xFFFFFFFF); }), tooLarge);
    EXPECT_EQ(RaisedMessage<VynUSB3::VynException>([&] { camera.WriteRegister(0x10, 1); }),
              "Error writing at offset 0x00000010 (RCode = 7).");
    // The camera still answers afterwards.
    EXPECT_GT(camera.ReadRegister(block) & 0xFF, 0u);
}

TEST_F(HostDevice, TransferSettingsShapeTheNextAcquisitionAndReturnToTheirDefaultsAtOpen)
{
    EXPECT_EQ(camera.GetXferRequests(), 32u);
    EXPECT_EQ(camera.GetXferPeriods(), 8u);
    EXPECT_TRUE(camera.GetUseBulkEndPoint()) << "a SuperSpeed camera streams in bulk";
    EXPECT_FALSE(camera.GetDisableIdleStates());
    try {
        camera.SetXferRequests(129);
        ADD_FAILURE() << "129 requests accepted";
    } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "XferRequests");
    }

    camera.SetXferRequests(4);
    camera.SetXferPeriods(2);
    camera.SetAcquire(true);
    EXPECT_TRUE(camera.GetImagePtr(true).has_value()) << "no frame with 4 requests of 2 periods";
    EXPECT_TRUE(camera.GetXferActive());
    EXPECT_EQ(RaisedMessage<VynUSB3::InvalidOperationException>([&] { camera.SetXferPeriods(3); }),
              "Cannot change this value while acquisition thread is active.");
    EXPECT_EQ(RaisedMessage<VynUSB3::InvalidOperationException>([&] { camera.SetDisableIdleStates(true); }),
              "Cannot change this property while acquisition is active.");
    camera.SetAcquire(false);
    EXPECT_FALSE(camera.GetXferActive());
    EXPECT_EQ(camera.GetXferPeriods(), 2u);

    camera.SetCamera(0);
    EXPECT_EQ(camera.GetXferRequests(), 32u);
    EXPECT_EQ(camera.GetXferPeriods(), 8u);
}

// The simulated camera has no bandwidth-limit registers.
TEST_F(HostDevice, ACameraWithoutBandwidthLimitsSaysSo)
{
    EXPECT_FALSE(camera.GetBandwidthLimitsAvailable());
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { camera.GetBandwidthLimits(); }, [&] { camera.GetBandwidthLimitUnitInfo(); },
             [&] { camera.SetBandwidthLimits({}); }}) {
        EXPECT_EQ(RaisedMessage<VynUSB3::InvalidOperationException>(call), "Bandwidth limit unavailable.");
    }
    for (uint32_t limit : camera.GetAllowedBandwidthLimits()) {
        EXPECT_NE(limit, 0u);
    }
}

TEST_F(HostDevice, TheOverTemperatureMonitorStartsAndStops)
{
    ASSERT_TRUE(camera.GetOverTemperatureMonitorAvailable());
    EXPECT_EQ(camera.GetOverTemperatureStatus(), VynUSB3::OverTemperatureStatus::Normal);
    EXPECT_FALSE(camera.GetOverTemperatureMonitorEnable());
    camera.SetOverTemperatureMonitorEnable(true);
    EXPECT_TRUE(camera.GetOverTemperatureMonitorEnable());
    camera.SetOverTemperatureMonitorEnable(false);
    EXPECT_FALSE(camera.GetOverTemperatureMonitorEnable());
    camera.Close();
    EXPECT_EQ(RaisedMessage<VynUSB3::InvalidOperationException>([&] { camera.GetOverTemperatureStatus(); }),
              "Camera not connected.");
}

} // namespace
