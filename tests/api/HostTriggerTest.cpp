// Built as a host is: only the public headers, linked to libvynusb3.so, on
// the library's simulated camera (chosen for the whole suite in
// HostCameraTest.cpp).
#include "VynUSB3/VynUSB3.h"

#include "api/HostDirectory.h"
#include "api/HostSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace {

class HostTriggers : public ::testing::Test {
protected:
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::GenericCamera camera;
};

TEST_F(HostTriggers, EachTriggerObjectIsTheSameAtEveryReadAndReachesTheOpenedCamera)
{
    EXPECT_EQ(camera.GetFrameStartTrigger(), camera.GetFrameStartTrigger());
    EXPECT_NE(camera.GetFrameStartTrigger(), camera.GetLineStartTrigger());
    EXPECT_EQ(camera.GetEncoder(), camera.GetEncoder());
    const auto frameStart = camera.GetFrameStartTrigger();
    EXPECT_TRUE(frameStart->GetAvailable());
    frameStart->SetDelay(7);
    EXPECT_EQ(camera.GetFrameStartTrigger()->GetDelay(), 7u);
    EXPECT_TRUE(camera.GetStrobe()->GetAvailable());
    EXPECT_TRUE(camera.GetPLL()->GetAvailable());
}

// An enumeration value out of range is refused with its own sentence, and
// the camera keeps what it had.
TEST_F(HostTriggers, EnumerationValuesOutOfRangeAreRefusedBeforeTheCamera)
{
    struct Case {
        const char* message;
        std::function<void()> set;
    };
    const auto frameStart = camera.GetFrameStartTrigger();
    const auto pll = camera.GetPLL();
    const auto encoder = camera.GetEncoder();
    const Case cases[] = {
        {"Invalid TriggerSource id.", [&] { frameStart->SetSource(static_cast<VynUSB3::TriggerSource>(5)); }},
        // Only the low 8 bits count: 0x105 is 5.
        {"Invalid TriggerSource id.", [&] { frameStart->SetSource(static_cast<VynUSB3::TriggerSource>(0x105)); }},
        {"Invalid PLLSource id.", [&] { pll->SetSource(static_cast<VynUSB3::PLLSource>(2)); }},
        {"Invalid EncoderResetSource id.",
         [&] { encoder->SetResetSource(static_cast<VynUSB3::EncoderResetSource>(2)); }},
    };
    for (const Case& c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.message << " not raised";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(frameStart->GetSource(), VynUSB3::TriggerSource::External);
    EXPECT_EQ(pll->GetSource(), VynUSB3::PLLSource::External);
    // 0x104 is 4, which the camera offers.
    frameStart->SetSource(static_cast<VynUSB3::TriggerSource>(0x104));
    EXPECT_EQ(frameStart->GetSource(), VynUSB3::TriggerSource::EncoderOnce);
}

// A number wider than its register field is refused as the host gave it,
// naming its argument, and the camera keeps what it had: the low bits of
// each number below are a value the camera would take.
TEST_F(HostTriggers, NumbersWiderThanTheirFieldAreRefusedAsGiven)
{
    struct Case {
        const char* argument;
        uint32_t value;
        std::function<void(uint32_t)> set;
        std::function<uint32_t()> get;
    };
    const auto trigger = camera.GetFrameStartTrigger();
    const auto strobe = camera.GetStrobe();
    const auto pll = camera.GetPLL();
    const auto encoder = camera.GetEncoder();
    const Case cases[] = {
        {"ExternalInput", 256, [&](uint32_t v) { trigger->SetExternalInput(v); },
         [&] { return trigger->GetExternalInput(); }},
        {"EncoderInterval", 0x10001, [&](uint32_t v) { trigger->SetEncoderInterval(v); },
         [&] { return trigger->GetEncoderInterval(); }},
        {"StartDelay", 0x10000, [&](uint32_t v) { strobe->SetStartDelay(v); }, [&] { return strobe->GetStartDelay(); }},
        {"EndDelay", 0x10000, [&](uint32_t v) { strobe->SetEndDelay(v); }, [&] { return strobe->GetEndDelay(); }},
        {"ExternalInput", 256, [&](uint32_t v) { pll->SetExternalInput(v); }, [&] { return pll->GetExternalInput(); }},
        {"Divisor", 0x10001, [&](uint32_t v) { pll->SetDivisor(v); }, [&] { return pll->GetDivisor(); }},
        {"Multiplier", 0x10001, [&](uint32_t v) { pll->SetMultiplier(v); }, [&] { return pll->GetMultiplier(); }},
        {"InputA", 16, [&](uint32_t v) { encoder->SetInputA(v); }, [&] { return encoder->GetInputA(); }},
        {"InputB", 16, [&](uint32_t v) { encoder->SetInputB(v); }, [&] { return encoder->GetInputB(); }},
        {"ResetExternalInput", 16, [&](uint32_t v) { encoder->SetResetExternalInput(v); },
         [&] { return encoder->GetResetExternalInput(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const uint32_t before = c.get();
        try {
            c.set(c.value);
            ADD_FAILURE() << c.value << " was taken";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), c.argument);
        }
        EXPECT_EQ(c.get(), before);
    }
}

// The setters take whole 32-bit numbers: a refusal prints one of 2^31 or
// more as given, not as a negative number.
TEST_F(HostTriggers, RefusalsPrintLargeNumbersUnsigned)
{
    const auto trigger = camera.GetFrameStartTrigger();
    const auto encoder = camera.GetEncoder();
    EXPECT_EQ(VynHostTest::Raised<VynUSB3::ArgumentException>([&] { trigger->SetExternalInput(4294967295u); }),
              "Invalid value for argument ExternalInput: Invalid value 4294967295 for ExternalInput.");
    EXPECT_EQ(VynHostTest::Raised<VynUSB3::ArgumentException>([&] { encoder->SetInputA(2147483648u); }),
              "Invalid value for argument InputA: Invalid value 2147483648 for InputA.");
}

// A sign in an unsigned field of a settings file is refused as any other
// text that is no such number, rather than read modulo 2^32 (line 14 here).
TEST_F(HostTriggers, ASignedTextInAnUnsignedSettingsFieldIsRefused)
{
    const VynHostTest::Directory directory;
    const std::string file = directory.File("settings.xml");
    const auto encoder = camera.GetEncoder();
    encoder->SetInputA(3);
    camera.SaveXml(file);
    std::string text = VynHostTest::Contents(file);
    const size_t at = text.find("<InputA>3</InputA>");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 18, "<InputA>-4294967282</InputA>");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    const std::string refusal = VynHostTest::Raised<VynUSB3::VynException>([&] { camera.LoadXml(file); });
    EXPECT_EQ(refusal.rfind("Error parsing XML element.", 0), 0u) << refusal;
    EXPECT_EQ(encoder->GetInputA(), 3u);
}

// The simulated camera sends one frame per software trigger while frame
// start is enabled with source Software, and none without a trigger.
TEST_F(HostTriggers, OneSoftwareTriggerGivesExactlyOneFrame)
{
    const auto frameStart = camera.GetFrameStartTrigger();
    frameStart->SetSource(VynUSB3::TriggerSource::Software);
    frameStart->SetEnabled(true);
    camera.SetImageTimeout(300);
    camera.SetAcquire(true);
    EXPECT_FALSE(camera.GetImagePtr(true)) << "a frame came without a trigger";

    // A waiting GetImagePtr counts only frames that come after the call: a
    // frame delivered before the test thread got there (as on a loaded
    // machine) would be missed. A burst armed before the trigger keeps it.
    camera.SetImageTimeout(20000);
    camera.PrepareBurst(1);
    camera.SoftwareTrigger();
    EXPECT_EQ(camera.GetBurst().size(), 1u);
    // A second frame, had the camera sent one, comes within this wait.
    camera.SetImageTimeout(300);
    EXPECT_FALSE(camera.GetImagePtr(true)) << "a second frame came for one trigger";
    EXPECT_EQ(camera.GetNumOfAcquiredFrames(), 1u);
    camera.SetAcquire(false);
    frameStart->SetEnabled(false);
}

TEST_F(HostTriggers, WithoutAFrameCounterTheBurstIsOneFrame)
{
    ASSERT_FALSE(camera.GetAcquisitionBurstAvailable()) << "the simulated camera has no frame counter";
    EXPECT_EQ(camera.GetMinAcquisitionBurstLength(), 1u);
    EXPECT_EQ(camera.GetMaxAcquisitionBurstLength(), 1u);
    EXPECT_EQ(camera.GetAcquisitionBurstLength(), 1u);
    try {
        camera.SetAcquisitionBurstLength(2);
        ADD_FAILURE() << "a burst length was set";
    } catch (const VynUSB3::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "AcquisitionBurstLength unavailable.");
    }
}

} // namespace
