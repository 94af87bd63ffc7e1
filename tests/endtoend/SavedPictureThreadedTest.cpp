// A frame of the simulated camera saved as a BMP file through the whole
// road, then looked at by the independent picture checker (Pillow): it
// shows the bars, the ramp and the marker the right way up, and the checker
// says so, or names how the frame is turned.

#include "AcquisitionRoad.h"

#include "imaging/FileCheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace VynEndToEnd;

namespace {

struct Case {
    const char* name;
    uint8_t cameraFlips; // bit k: the camera offers flip k
    ColorCoding coding;
    FlipMode flip;
    LineOrder order;
    int exitCode;
    const char* says; // in the checker's output
};

TEST(SavedPicture, TheCheckerSeesThePictureAndItsOrientation)
{
    const std::optional<std::string> python = FileCheck::FindPythonWithPillow();
    if (!python)
        GTEST_SKIP() << "no Python with Pillow";
    const Case cases[] = {
        {"colour", 0, ColorCoding::RGB24, FlipMode::None, LineOrder::TopToBottom, 0, "the right way up"},
        {"mono, rows bottom to top", 0, ColorCoding::Mono8, FlipMode::None, LineOrder::BottomToTop, 0,
         "the right way up"},
        {"mono 16", 0, ColorCoding::Mono16, FlipMode::None, LineOrder::TopToBottom, 0, "the right way up"},
        {"mirrored in software", 0, ColorCoding::RGB24, FlipMode::Horizontal, LineOrder::TopToBottom, 1, "mirrored"},
        {"upside down by the camera", 0x0F, ColorCoding::RGB24, FlipMode::Vertical, LineOrder::TopToBottom, 1,
         "upside down"},
        {"turned by 180 degrees", 0, ColorCoding::Mono8, FlipMode::Diagonal, LineOrder::TopToBottom, 1,
         "upside down and mirrored"},
    };
    FileCheck::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcquisitionRoad road(RoadCameraModel(1, SmallMode(128, 96), c.cameraFlips));
        road.controller->SetColorCoding(c.coding);
        road.controller->SetImageSizeX(128);
        road.controller->SetImageSizeY(96);
        road.source->SetBitmapLineOrder(c.order);
        road.source->SetFlip(c.flip);
        road.controller->SetAcquire(true);
        const Array<uint8_t> bmp = road.source->GetImage(true);
        road.controller->SetAcquire(false);
        ASSERT_GT(bmp.Count(), 54u);
        const std::string path = dir.Path("frame.bmp");
        FileCheck::WriteFile(path, bmp.Data(), bmp.Count());
        const FileCheck::RunResult run = FileCheck::Run({*python, VYN_PICTURE_CHECKER, path});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
    }
}

} // namespace
