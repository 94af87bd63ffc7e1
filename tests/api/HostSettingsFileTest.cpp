// Built as a host is: the settings file saved and loaded by file name on the
// library's simulated camera (chosen for the whole suite in HostCameraTest).
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A fresh directory, removed with its files.
class Directory {
public:
    Directory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vynhost-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string Contents(const std::string& file)
{
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The simulated camera keeps no user sets, so its file holds the heading
// "Info" alone, and loading that file applies nothing.
TEST(HostSettingsFile, ASavedFileLoadsBackByFileName)
{
    Directory directory;
    VynUSB3::GenericCamera camera;
    camera.SetCamera(0);
    camera.SetImageTimeout(4321);
    // A name beyond ASCII reaches the file system as the host wrote it.
    const std::string file = directory.File("r\xC3\xA9glages.xml");
    camera.SaveXml(file);
    const std::string text = Contents(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<Device>\r\n  <Info>\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("<SerialNumber>" + camera.GetSerialNumber() + "</SerialNumber>"), std::string::npos) << text;

    camera.SetImageTimeout(1000);
    camera.LoadXml(file);
    EXPECT_EQ(camera.GetImageTimeout(), 1000u);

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
