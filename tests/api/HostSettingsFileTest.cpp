// Built as a host is: the settings file saved and loaded by file name on the
// library's simulated camera (chosen for the whole suite in HostCameraTest).
#include "VynUSB3/VynUSB3.h"

#include "api/HostDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using VynHostTest::Contents;
using VynHostTest::Directory;

// Every part's settings, page by page, in one file that loads back: the
// video source's image time-out and a feature value of page 0, and a
// second page's own value.
TEST(HostSettingsFile, ASavedFileLoadsBackByFileName)
{
    Directory directory;
    VynUSB3::GenericCamera camera;
    camera.SetCamera(0);
    const auto sequencer = camera.GetSequencer();
    sequencer->SetPage(1);
    const uint32_t gain = camera.GetGain();
    camera.SetGain(gain + 10);
    sequencer->SetPage(0);
    camera.SetImageTimeout(4321);
    // A name beyond ASCII reaches the file system as the host wrote it.
    const std::string file = directory.File("r\xC3\xA9glages.xml");
    camera.SaveXml(file);
    const std::string text = Contents(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<Device>\r\n  <Info>\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("<SerialNumber>" + camera.GetSerialNumber() + "</SerialNumber>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Page Index=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Calibration>"), std::string::npos) << text;

    camera.SetImageTimeout(1000);
    sequencer->SetPage(1);
    camera.SetGain(gain);
    sequencer->SetPage(0);
    camera.LoadXml(file);
    EXPECT_EQ(camera.GetImageTimeout(), 4321u);
    sequencer->SetPage(1);
    EXPECT_EQ(camera.GetGain(), gain + 10);
    sequencer->SetPage(0);
    EXPECT_EQ(camera.GetGain(), gain);

    std::ofstream(directory.File("broken.xml")) << "<?xml version=\"1.0\"?>\r\n<Device>\r\n";
    try {
        camera.LoadXml(directory.File("broken.xml"));
        ADD_FAILURE() << "a broken file loaded";
    } catch (const VynUSB3::VynException& error) {
        EXPECT_STREQ(error.what(), "Error parsing XML file.");
    }
    try {
        camera.SaveXml(directory.File("missing/settings.xml"));
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const VynUSB3::VynException& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + directory.File("missing/settings.xml") + " for writing.");
    }
}

} // namespace
