// Built as a host is: only the public headers, linked to libvynusb3.so, on
// the library's simulated camera (chosen for the whole suite in
// HostCameraTest.cpp): its port 0 is wired to port 1, its serial port to
// itself, and port 3 is kept per sequencer page.
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

class HostIO : public ::testing::Test {
protected:
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::GenericCamera camera;
};

TEST(HostIOPorts, AFirstReadOnAClosedCameraGivesAnEmptyListThatStaysEmpty)
{
    VynUSB3::GenericCamera camera;
    EXPECT_TRUE(camera.GetPIOPorts().empty());
    camera.SetCamera(0);
    EXPECT_TRUE(camera.GetPIOPorts().empty());
}

TEST_F(HostIO, ThePortListIsBuiltOnceWithOnePortPerCameraPort)
{
    const auto ports = camera.GetPIOPorts();
    ASSERT_EQ(ports.size(), 4u);
    for (uint8_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(ports[i]->GetIndex(), i);
    camera.Close();
    camera.SetCamera(0);
    EXPECT_EQ(camera.GetPIOPorts(), ports);
}

// An output driven by the host reaches the input wired to it, which latches
// each edge.
TEST_F(HostIO, AnOutputSetIsSeenAsLevelAndEdgesOnTheInputWiredToIt)
{
    const auto ports = camera.GetPIOPorts();
    ASSERT_GE(ports.size(), 2u);
    const auto& output = ports[0];
    const auto& input = ports[1];
    output->SetDirection(VynUSB3::IODirection::Output);
    output->SetSource(VynUSB3::OutputSource::Manual);
    input->SetDirection(VynUSB3::IODirection::Input);

    output->SetValue(false);
    EXPECT_FALSE(input->GetValue());
    output->SetValue(true);
    EXPECT_TRUE(output->GetLastOutputValue());
    EXPECT_TRUE(output->GetValue());
    EXPECT_TRUE(input->GetValue());
    EXPECT_TRUE(input->GetRisingEvent());
    output->SetValue(false);
    EXPECT_FALSE(input->GetValue());
    EXPECT_TRUE(input->GetFallingEvent());
    // An output has no edges of its own to read.
    EXPECT_THROW(output->GetRisingEvent(), VynUSB3::InvalidOperationException);
}

TEST_F(HostIO, TheGlobalSwitchesAreSetAndReadBack)
{
    ASSERT_TRUE(camera.GetPIOShutdownAvailable());
    camera.SetPIOHighVoltageOut(true);
    EXPECT_TRUE(camera.GetPIOHighVoltageOut());
    camera.SetPIOHighVoltageOut(false);
    EXPECT_FALSE(camera.GetPIOHighVoltageOut());
}

// An enumeration value out of range is refused with its own sentence, and
// the camera keeps what it had.
TEST_F(HostIO, EnumerationValuesOutOfRangeAreRefusedBeforeTheCamera)
{
    struct Case {
        const char* message;
        std::function<void()> set;
    };
    const auto port = camera.GetPIOPorts().at(2);
    port->SetDirection(VynUSB3::IODirection::Output);
    port->SetSource(VynUSB3::OutputSource::Strobe);
    const auto sequencer = camera.GetSequencer();
    const Case cases[] = {
        {"Invalid IODirection id.", [&] { port->SetDirection(static_cast<VynUSB3::IODirection>(2)); }},
        {"Invalid OutputSource id.", [&] { port->SetSource(static_cast<VynUSB3::OutputSource>(14)); }},
        // Only the low 8 bits count: 0x10E is 14.
        {"Invalid OutputSource id.", [&] { port->SetSource(static_cast<VynUSB3::OutputSource>(0x10E)); }},
        {"Invalid SequencerSource id.",
         [&] { sequencer->SetResetSource(static_cast<VynUSB3::SequencerSource>(3)); }},
    };
    for (const Case& c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.message << " not raised";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(port->GetDirection(), VynUSB3::IODirection::Output);
    EXPECT_EQ(port->GetSource(), VynUSB3::OutputSource::Strobe);
    // 0x104 is 4 (Exposure), which the port offers.
    port->SetSource(static_cast<VynUSB3::OutputSource>(0x104));
    EXPECT_EQ(port->GetSource(), VynUSB3::OutputSource::Exposure);
}

TEST_F(HostIO, WhatTheSerialPortSendsComesBackOnItsReceiveLine)
{
    const auto uart = camera.GetUART();
    EXPECT_EQ(camera.GetUART(), uart);
    ASSERT_TRUE(uart->GetAvailable());
    uart->Reset();
    uart->SetBaudRate(115200);
    EXPECT_EQ(uart->GetBaudRate(), 115202u);
    const std::vector<uint8_t> bytes{0x00, 0x7F, 0x80, 0xFF, 'V', 'y', 'n'};
    uart->Send({});
    EXPECT_EQ(uart->GetRxFIFOLevel(), 0u);
    uart->Send(bytes);
    ASSERT_EQ(uart->GetRxFIFOLevel(), bytes.size());
    EXPECT_EQ(uart->Read(static_cast<uint32_t>(bytes.size())), bytes);
    EXPECT_EQ(uart->GetRxFIFOLevel(), 0u);
}

TEST_F(HostIO, ProfilometerThresholdsAreSetReadBackAndCheckedAgainstEachOther)
{
    const auto profilometer = camera.GetProfilometer();
    EXPECT_EQ(camera.GetProfilometer(), profilometer);
    EXPECT_NE(std::dynamic_pointer_cast<VynUSB3::ProfilometerControl>(profilometer), nullptr);
    profilometer->SetThresholds(20, 30, 100);
    EXPECT_EQ(profilometer->GetLeftLowerThreshold(), 20u);
    EXPECT_EQ(profilometer->GetRightLowerThreshold(), 30u);
    EXPECT_EQ(profilometer->GetUpperThreshold(), 100u);
    try {
        profilometer->SetUpperThreshold(25); // below the right lower threshold
        ADD_FAILURE() << "an upper threshold below a lower one was taken";
    } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "UpperThreshold");
    }
    EXPECT_EQ(profilometer->GetUpperThreshold(), 100u);
    EXPECT_EQ(profilometer->GetAvailablePrecisions(), (std::vector<uint8_t>{0, 2, 5}));
    profilometer->SetPrecision(2);
    EXPECT_EQ(profilometer->GetPrecision(), 2u);
    EXPECT_THROW(profilometer->SetPrecision(3), VynUSB3::ArgumentException);
}

// An input number wider than the field is refused as the host gave it.
TEST_F(HostIO, TheSequencerRefusesAnInputAsGiven)
{
    const auto sequencer = camera.GetSequencer();
    try {
        sequencer->SetResetExternalInput(256);
        ADD_FAILURE() << "input 256 was taken";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "ResetExternalInput");
        EXPECT_STREQ(error.what(), "Invalid value for argument ResetExternalInput: Invalid value 256 for "
                                   "ResetExternalInput.");
    }
}

// A number past its field reaches the library whole and is refused, where
// the field's low bits would be a value the camera takes (0).
TEST_F(HostIO, PortAndProfilometerNumbersPastTheirFieldAreRefusedAsGiven)
{
    const auto ports = camera.GetPIOPorts();
    ASSERT_FALSE(ports.empty());
    const auto& port = ports[0];
    ASSERT_TRUE(port->GetDebounceAvailable());
    const uint16_t debounce = port->GetDebounceTime();
    EXPECT_THROW(port->SetDebounceTime(0x10000), VynUSB3::ArgumentOutOfRangeException);
    EXPECT_EQ(port->GetDebounceTime(), debounce);
    if (port->GetCustomOutputSourceAvailable()) {
        const uint8_t source = port->GetCustomOutputSource();
        EXPECT_THROW(port->SetCustomOutputSource(0x100), VynUSB3::ArgumentOutOfRangeException);
        EXPECT_EQ(port->GetCustomOutputSource(), source);
    }
    const auto profilometer = camera.GetProfilometer();
    const uint8_t precision = profilometer->GetPrecision();
    try {
        profilometer->SetPrecision(0x100);
        ADD_FAILURE() << "precision 256 was taken";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "Precision");
    }
    EXPECT_EQ(profilometer->GetPrecision(), precision);
}

// Port 3's configuration is kept per page: each page shows its own value.
TEST_F(HostIO, EachSequencerPageKeepsItsOwnValue)
{
    const auto sequencer = camera.GetSequencer();
    EXPECT_EQ(camera.GetSequencer(), sequencer);
    ASSERT_TRUE(sequencer->GetAvailable());
    ASSERT_EQ(sequencer->GetMaxPage(), 3);
    const auto port = camera.GetPIOPorts().at(3);
    ASSERT_TRUE(port->GetInvertAvailable());
    sequencer->SetPage(0);
    port->SetInvert(false);
    sequencer->SetPage(1);
    EXPECT_EQ(sequencer->GetPage(), 1);
    port->SetInvert(true);
    sequencer->SetPage(0);
    EXPECT_FALSE(port->GetInvert());
    sequencer->SetPage(1);
    EXPECT_TRUE(port->GetInvert());
    sequencer->SetPage(0);
}

} // namespace
