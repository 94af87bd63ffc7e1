/*
 * Checks how the USB backend is picked. A table drives DecideUsbBackend with a setting string,
 * whether libusb was built and a camera-presence probe, and records whether the probe was
 * consulted. A second test sets the backend environment variable to "sim" and expects
 * ChooseUsbBackend to return the simulated kind carrying one simulated camera.
 */
#include "api/UsbBackendChoice.h"

#include "core/Exception.h"
#include "platform/usb/UsbBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace VynTest {
namespace {

using CVynUSB3::UsbBackendKind;

TEST(UsbBackendChoice, SettingBuildAndAttachedCameraDecide)
{
    // One row per decision: the setting text, whether libusb is built, what the probe answers, the
    // backend expected (empty means DecideUsbBackend must throw) and whether the probe must have
    // been called. In the rows only "auto" and the empty setting probe, and only when libusb is
    // built; "SIM" in capitals is refused, so the match is case sensitive.
    struct Case {
        const char* setting;
        bool libusbBuilt;
        bool cameraAttached;
        std::optional<UsbBackendKind> expected; // nothing: refused
        bool asksForCamera;
    };
    const Case cases[] = {
        {"sim", true, true, UsbBackendKind::Simulated, false},
        {"libusb", true, false, UsbBackendKind::Libusb, false},
        {"libusb", false, false, std::nullopt, false},
        {"auto", true, true, UsbBackendKind::Libusb, true},
        {"auto", true, false, UsbBackendKind::Simulated, true},
        {"", true, true, UsbBackendKind::Libusb, true},
        {"auto", false, true, UsbBackendKind::Simulated, false},
        {"usb", true, true, std::nullopt, false},
        {"SIM", true, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.setting << "' built " << c.libusbBuilt << " camera "
                                        << c.cameraAttached);
        bool asked = false;
        // The probe flags its own call, so the test can tell that explicit settings, and "auto"
        // without libusb, decide without looking for a camera.
        auto present = [&] {
            asked = true;
            return c.cameraAttached;
        };
        if (c.expected) {
            EXPECT_EQ(CVynUSB3::DecideUsbBackend(c.setting, c.libusbBuilt, present), *c.expected);
        } else {
            EXPECT_THROW(CVynUSB3::DecideUsbBackend(c.setting, c.libusbBuilt, present), CVynUSB3::Exception);
        }
        EXPECT_EQ(asked, c.asksForCamera);
    }
}

TEST(UsbBackendChoice, SimulatedChoiceCarriesOneCamera)
{
    ::setenv(CVynUSB3::UsbBackendVariable, "sim", 1);
    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend();
    ::unsetenv(CVynUSB3::UsbBackendVariable);
    EXPECT_EQ(chosen.kind, UsbBackendKind::Simulated);
    ASSERT_NE(chosen.simulatedCamera, nullptr);
    EXPECT_EQ(chosen.backend->ListDevices().size(), 1u);
}

} // namespace
} // namespace VynTest
