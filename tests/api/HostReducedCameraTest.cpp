// The reduced camera as a host sees it (public headers only), on the
// library's simulated reduced camera, whose output lines are wired back to
// its inputs.
#include "VynUSB3/VynUSB3.h"

#include "api/HostSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

using VynHostTest::Raised;

// The base class selects the simulated reduced backend for this suite and restores the default
// afterwards. Each test gets a fresh camera.
class HostReducedCamera : public VynHostTest::WithSimulatedCamera<VynUSB3::UsbBackend::SimulatedReduced> {
protected:
    void SetUp() override
    {
        camera = std::make_unique<VynUSB3::TamoCamera>();
        // The simulated bus holds exactly one reduced camera, which is opened at index 0.
        ASSERT_EQ(camera->GetCameraList().size(), 1u);
        camera->SetCamera(0);
        camera->SetImageTimeout(5000);
    }
    std::unique_ptr<VynUSB3::TamoCamera> camera;
};

TEST_F(HostReducedCamera, FreeRunningItStreams)
{
    // The trigger starts disabled, so the camera runs free.
    ASSERT_FALSE(camera->GetTrigger()->GetEnabled());
    camera->SetAcquire(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(camera->GetImagePtr(true)) << "frame " << i;
    camera->SetAcquire(false);
}

TEST_F(HostReducedCamera, OneSoftwareTriggerGivesExactlyOneFrame)
{
    const std::shared_ptr<VynUSB3::Interfaces::IBasicTriggerManager> trigger = camera->GetTrigger();
    // Comparing shared pointers compares addresses: the getter must return the same object every
    // time.
    EXPECT_EQ(camera->GetTrigger(), trigger);
    ASSERT_TRUE(trigger->GetAvailable());
    EXPECT_EQ(trigger->GetAvailableSources(),
              (std::vector<VynUSB3::TriggerSource>{VynUSB3::TriggerSource::External, VynUSB3::TriggerSource::Software}));
    // 5 is outside the enumeration, so it is refused before any source lookup.
    EXPECT_EQ(Raised<VynUSB3::ArgumentException>([&] { trigger->SetSource(static_cast<VynUSB3::TriggerSource>(5)); }),
              "Invalid TriggerSource id.");
    trigger->SetSource(VynUSB3::TriggerSource::Software);
    trigger->SetEnabled(true);
    // A short time-out lets the no-frame check return quickly.
    camera->SetImageTimeout(300);
    camera->SetAcquire(true);
    EXPECT_FALSE(camera->GetImagePtr(true)) << "a frame came without a trigger";

    camera->SetImageTimeout(5000);
    trigger->SoftwareTrigger();
    EXPECT_TRUE(camera->GetImagePtr(true));
    std::this_thread::sleep_for(300ms); // time for a second frame, if the camera sent one
    // The count must stay at 1 after the wait, proving the single trigger produced no second
    // frame.
    EXPECT_EQ(camera->GetNumOfAcquiredFrames(), 1u);
    camera->SetAcquire(false);
    trigger->SetEnabled(false);
    // Disabling the trigger keeps the chosen source.
    EXPECT_EQ(trigger->GetSource(), VynUSB3::TriggerSource::Software);
}

// A source the trigger lacks is refused with the full camera's argument
// error for "Source", so one handler serves both cameras.
TEST_F(HostReducedCamera, ATriggerSourceItLacksIsAnArgumentErrorForSource)
{
    const auto trigger = camera->GetTrigger();
    // Refused sources must leave the current source unchanged, as checked at the end.
    const VynUSB3::TriggerSource before = trigger->GetSource();
    for (const auto source : {VynUSB3::TriggerSource::PLL, VynUSB3::TriggerSource::Encoder,
                              VynUSB3::TriggerSource::EncoderOnce}) {
        try {
            trigger->SetSource(source);
            ADD_FAILURE() << "source " << static_cast<int>(source) << " was taken";
        } catch (const VynUSB3::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), "Source");
        }
    }
    EXPECT_EQ(trigger->GetSource(), before);
}

// Numbers wider than the trigger's fields are refused as the host gave
// them, not as their low bits (which the camera would take).
TEST_F(HostReducedCamera, TriggerNumbersWiderThanTheirFieldsAreRefusedAsGiven)
{
    const auto trigger = camera->GetTrigger();
    // 256 is 0x100, whose low byte is 0. Truncated to the field, it would silently become mode 0.
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { trigger->SetMode(256); }), "Mode 256 unavailable.");
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { trigger->SetExternalInput(256); }),
              "Source 256 unavailable.");
    try {
        // 0x10000 is 65536, whose low 16 bits are 0.
        trigger->SetDelay(0x10000);
        ADD_FAILURE() << "delay 65536 was taken";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "TriggerDelay");
    }
}

// An output wired back to its line raises the line's edges, each reported
// once.
TEST_F(HostReducedCamera, DrivingAnOutputRaisesItsLinesEventsOnce)
{
    // Clears latched edges, so only this test's writes count.
    camera->PIOEventsReset();
    // Output 2 is wired back to input 2, so writing it raises that line.
    camera->PIOStatusWrite(2, true);
    EXPECT_TRUE(camera->PIOStatusRead(2));
    EXPECT_FALSE(camera->PIOStatusRead(3));
    EXPECT_TRUE(camera->PIORaisingEventOccurred(2));
    // Reading an edge flag consumes it: the second read of the same edge is false.
    EXPECT_FALSE(camera->PIORaisingEventOccurred(2));
    EXPECT_FALSE(camera->PIOFallingEventOccurred(2));

    camera->PIOStatusWrite(2, false);
    camera->PIOStatusWrite(4, true);
    camera->PIOEventsReset(4);
    EXPECT_FALSE(camera->PIORaisingEventOccurred(4));
    EXPECT_TRUE(camera->PIOFallingEventOccurred(2));
    EXPECT_FALSE(camera->PIOStatusRead(2));

    try {
        // The valid lines are 0 to 5; 6 is out of range.
        camera->PIOStatusRead(6);
        ADD_FAILURE() << "line 6 of 6 lines was read";
    } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "pinNumber");
    }
    ASSERT_TRUE(camera->GetStrobeAvailable());
    camera->SetStrobeEnabled(true);
    EXPECT_TRUE(camera->GetStrobeEnabled());
}

// What the reduced camera lacks: a settings file of its user sets.
TEST_F(HostReducedCamera, ItsUserConfigurationHasNoSettingsFile)
{
    const std::string path = (std::filesystem::temp_directory_path() / "vynusb3-reduced-userconfig.xml").string();
    // Removes any file left by an earlier run, so the exists check below reflects only this call.
    std::filesystem::remove(path);
    EXPECT_EQ(Raised<VynUSB3::VynException>([&] { camera->GetUserConfig()->SaveXml(path); }), "Not implemented...");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The user LUT object is the same on every call.
    EXPECT_EQ(camera->GetUserLut(), camera->GetUserLut());
}

TEST_F(HostReducedCamera, AfterDisposeEveryObjectRefuses)
{
    // Both objects are taken before disposal, to show they refuse afterwards.
    const auto trigger = camera->GetTrigger();
    const auto lut = camera->GetUserLut();
    camera->Dispose();
    // A second Dispose must not raise.
    camera->Dispose();
    EXPECT_TRUE(camera->IsDisposed());
    const std::string disposal = "The camera object has been disposed.";
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { trigger->SoftwareTrigger(); }), disposal);
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { lut->GetAvailable(); }), disposal);
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { camera->PIOStatusRead(0); }), disposal);
    // The getter itself refuses once the camera is disposed.
    EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { camera->GetTrigger(); }), disposal);
}

} // namespace
