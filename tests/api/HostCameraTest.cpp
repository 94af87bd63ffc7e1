// Built as a host is: only the public headers, linked to libvynusb3.so, on
// the library's simulated camera.
#include "VynUSB3/VynUSB3.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using VynTestSupport::WaitUntil;

// Every camera of this suite is on the simulated bus.
class SimulatedBackend : public ::testing::Environment {
public:
    // Runs once before any test and picks the simulated bus for the whole program. The assert
    // checks that the backend the call reports is the one requested. A later selection throws, as
    // the listing test shows, so this is the only selection that takes effect.
    void SetUp() override { ASSERT_EQ(VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated), VynUSB3::UsbBackend::Simulated); }
};
// Registration happens during static initialisation, before main runs the tests. The returned
// pointer is kept only so the registration can be written at namespace scope.
const auto* const gBackend = ::testing::AddGlobalTestEnvironment(new SimulatedBackend);

// Opened on the simulated camera, acquiring once Start runs.
class HostCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Index 0 is the first listed camera, which on this bus is the one simulated camera. Every
        // fixture test therefore starts with the camera open.
        camera.SetCamera(0);
        // Bounds how long each fetch that is asked to wait may block for a frame. The member test
        // reads this same value back as 5000u.
        camera.SetImageTimeout(5000);
    }
    VynUSB3::GenericCamera camera;
};

TEST(HostFacade, WithNoCameraOfItsFamilyTheListIsEmptyAndNothingIsOpen)
{
    // The simulated camera belongs to another family, so this object lists nothing. Index 0
    // therefore names no camera, and SetCamera throws instead of opening one.
    VynUSB3::LinearCamera camera;
    EXPECT_FALSE(camera.IsOpen());
    EXPECT_TRUE(camera.GetCameraList().empty());
    EXPECT_THROW(camera.SetCamera(0), VynUSB3::Exception);
}

// The simulated camera was announced before the call returned: a camera
// object lists it at once, and the choice cannot change under it.
TEST(HostFacade, TheSelectedSimulatedCameraIsListedAtOnce)
{
    VynUSB3::MatrixCamera camera;
    const std::vector<std::string> list = camera.GetCameraList();
    ASSERT_EQ(list.size(), 1u);
    // The serial appears inside the list entry's text, after " s/n ", not as the whole entry.
    EXPECT_NE(list[0].find(" s/n SIM00001"), std::string::npos) << list[0];
    // Once a backend is chosen, choosing again is refused, even when the same backend is chosen.
    EXPECT_THROW(VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated), VynUSB3::InvalidOperationException);
}

TEST_F(HostCamera, MembersReachTheOpenedCamera)
{
    EXPECT_TRUE(camera.IsOpen());
    EXPECT_EQ(camera.GetCamera(), 0);
    EXPECT_EQ(camera.GetSerialNumber(), "SIM00001");
    EXPECT_FALSE(camera.GetName().empty());
    EXPECT_EQ(camera.GetImageTimeout(), 5000u);
    EXPECT_GT(camera.GetImageSizeX(), 0);
    EXPECT_LE(camera.GetImageSizeX(), camera.GetMaxImageSizeX());
    camera.Close();
    EXPECT_FALSE(camera.IsOpen());
    // A closed object is not the same as a disposed one. Members throw with the "not connected"
    // message here, and ADD_FAILURE is reached only if GetName returns.
    try {
        camera.GetName();
        ADD_FAILURE() << "a closed camera answered";
    } catch (const VynUSB3::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "Camera not connected.");
    }
}

TEST_F(HostCamera, HandlersRunOnTheDispatcherWithTheFacadeAsSenderAndNeverAfterDispose)
{
    std::atomic<int> frames{0};
    std::atomic<bool> disposed{false};
    std::atomic<bool> calledAfterDispose{false};
    std::mutex seenMutex;
    std::thread::id thread;
    VynUSB3::Interfaces::IVideoSource* sender = nullptr;
    camera.FrameAcquired().Add([&](VynUSB3::Interfaces::IVideoSource& from, const VynUSB3::EventArgs&) {
        if (disposed.load())
            calledAfterDispose.store(true);
        {
            std::lock_guard lock(seenMutex);
            thread = std::this_thread::get_id();
            sender = &from;
        }
        ++frames;
    });
    std::atomic<int> started{0};
    camera.AcquisitionStarted().Add([&](auto&, const auto&) { ++started; });

    camera.SetAcquire(true);
    ASSERT_TRUE(WaitUntil([&] { return frames.load() >= 3; }, 20s));
    // Uses == 1, not >= 1: a second start event would fail this check.
    EXPECT_TRUE(WaitUntil([&] { return started.load() == 1; }, 20s));
    {
        std::lock_guard lock(seenMutex);
        EXPECT_NE(thread, std::this_thread::get_id());
        // `from` is the interface reference, so the facade's address is converted to that
        // interface before comparing.
        EXPECT_EQ(sender, static_cast<VynUSB3::Interfaces::IVideoSource*>(&camera));
    }
    // Disposing while frames are still arriving. `disposed` is set only after Dispose returns, so
    // the handler flags only calls made after that point.
    camera.Dispose(); // still acquiring
    disposed.store(true);
    const int seen = frames.load();
    // Any frame already queued would raise the count during this pause.
    std::this_thread::sleep_for(100ms); // time for frames that would still come
    EXPECT_EQ(frames.load(), seen);
    EXPECT_FALSE(calledAfterDispose.load());

    camera.Dispose(); // a second one does nothing
    EXPECT_TRUE(camera.IsDisposed());
    // After Dispose, even IsOpen throws, and with a message different from the closed-camera one.
    try {
        camera.IsOpen();
        ADD_FAILURE() << "a disposed camera answered";
    } catch (const VynUSB3::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "The camera object has been disposed.");
    }
}

// The handler itself runs on the dispatcher, so a Dispose that waited for that thread to finish
// would block here forever.
TEST_F(HostCamera, DisposeFromInsideAFrameHandlerDoesNotHang)
{
    std::atomic<int> calls{0};
    std::atomic<bool> membersRaised{false};
    camera.FrameAcquired().Add([&](VynUSB3::Interfaces::IVideoSource& from, const VynUSB3::EventArgs&) {
        ++calls;
        // The sender arrives as the interface. dynamic_cast reaches the facade's Dispose and
        // throws std::bad_cast if the sender is any other type.
        dynamic_cast<VynUSB3::GenericCamera&>(from).Dispose();
        try {
            from.GetImageTimeout();
        } catch (const VynUSB3::InvalidOperationException&) {
            membersRaised.store(true);
        }
    });
    camera.SetAcquire(true);
    ASSERT_TRUE(WaitUntil([&] { return camera.IsDisposed(); }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return membersRaised.load(); }, 20s));
    // Exactly one call: once disposed inside its own handler, the object delivers no further
    // frame.
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(HostCamera, ABurstWithoutFramesIsEmptyAndFetchesWithoutWaitGiveNothing)
{
    // Nothing is acquiring. The burst waits this long and then returns empty, while the fetches
    // given `false` return at once.
    camera.SetImageTimeout(10); // a burst waits that long for its frames
    EXPECT_TRUE(camera.GetBurst().empty());
    EXPECT_TRUE(camera.GetRawBurst().empty());
    EXPECT_FALSE(camera.GetImagePtr(false).has_value());
    EXPECT_TRUE(camera.GetImageData(false).empty());
    EXPECT_THROW(camera.GetImageBufferFifo().Front(), VynUSB3::InvalidOperationException);
}

TEST_F(HostCamera, FramesComeAsHandlesThatSaveThemselves)
{
    VynUSB3::BufferFifo fifo = camera.GetImageBufferFifo();
    fifo.SetEnabled(true);
    camera.SetAcquire(true);
    camera.PrepareBurst(2);
    const std::optional<VynUSB3::BufferPtr> frame = camera.GetImagePtr(true);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->GetWidth(), camera.GetImageSizeX());
    EXPECT_EQ(frame->GetHeight(), camera.GetImageSizeY());
    ASSERT_TRUE(WaitUntil([&] { return camera.GetImageBufferFifo().GetSize() > 0; }, 20s));
    EXPECT_EQ(camera.GetImageBufferFifo().Front(), fifo.Front());
    const std::vector<VynUSB3::BufferPtr> burst = camera.GetBurst();
    // Either outcome is accepted: no burst in time, or a full burst of the two frames prepared.
    EXPECT_TRUE(burst.empty() || burst.size() == 2u) << burst.size();

    // The raw frame is fetched while acquiring, and is then saved and converted after acquisition
    // stops.
    const std::optional<VynUSB3::BufferPtr> raw = camera.GetRawDataPtr(true);
    ASSERT_TRUE(raw.has_value());
    camera.SetAcquire(false);

    const std::string folder = ::testing::TempDir();
    raw->SaveBitmap(folder + "/host-frame.bmp");
    raw->SaveTiff(folder + "/host-frame.tiff");
    const std::vector<uint8_t> bmp = raw->ToBitmap();
    ASSERT_GE(bmp.size(), 2u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // An unwritable path surfaces as the library's own exception type.
    EXPECT_THROW(raw->SaveBitmap("/nonexistent-folder/frame.bmp"), VynUSB3::VynException);
    // An index equal to GetSize is one past the last byte, so it is rejected rather than read.
    EXPECT_THROW((*frame)[frame->GetSize()], VynUSB3::ArgumentOutOfRangeException);
}

// The fetches with chunk data bring the frame's bytes as the plain ones do;
// without chunk data enabled the chunk data is empty, and without a frame
// there is no result.
TEST_F(HostCamera, FetchesWithChunkDataBringTheFrameAndItsChunkData)
{
    // Nothing is acquiring, so even this fetch yields no frame.
    EXPECT_FALSE(camera.GetRawDataChunk(false).has_value());
    camera.SetAcquire(true);
    const std::optional<VynUSB3::FrameWithChunkData> rows = camera.GetImageDataChunk(true);
    const std::optional<VynUSB3::FrameWithChunkData> bmp = camera.GetImageChunk(true);
    const std::optional<VynUSB3::FrameWithChunkData> raw = camera.GetRawDataChunk(true);
    camera.SetAcquire(false);
    ASSERT_TRUE(rows.has_value());
    ASSERT_TRUE(bmp.has_value());
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(rows->bytes.size(), camera.GetImageDataLength());
    EXPECT_EQ(bmp->bytes.size(), camera.GetImageLength());
    ASSERT_GE(bmp->bytes.size(), 2u);
    EXPECT_EQ(bmp->bytes[0], 'B');
    EXPECT_EQ(raw->bytes.size(), camera.GetRawDataLength());
    // This fixture never enables chunk data, so the frame has no fields and its mask is 0.
    EXPECT_TRUE(rows->chunkData.fields.empty());
    EXPECT_EQ(rows->chunkData.fieldMask, 0u);
}

TEST_F(HostCamera, PatternGenIsANewObjectAtEveryRead)
{
    const auto first = camera.GetPatternGen();
    const auto second = camera.GetPatternGen();
    ASSERT_NE(first, nullptr);
    // Every read returns a fresh object, unlike the control objects, which are the same object at
    // every read.
    EXPECT_NE(first, second);
}

TEST_F(HostCamera, LiveControlReadsBackAndNullDetaches)
{
    EXPECT_EQ(camera.GetLiveControl(), nullptr);
    const auto window = VynUSB3::LiveControl::CreateInMemory(64, 48);
    camera.SetLiveControl(window);
    EXPECT_EQ(camera.GetLiveControl(), window);
    camera.SetLiveControl(nullptr);
    EXPECT_EQ(camera.GetLiveControl(), nullptr);
}

TEST_F(HostCamera, OverlayRefreshPaintsOnlyWithALiveControl)
{
    int paints = 0;
    VynUSB3::OverlaySurface* painted = nullptr;
    // Pixel (0,0) is checked as transparent and is then overwritten. The check passes on the
    // second paint only if the surface was cleared again in between.
    camera.OverlayPaint().Add([&](VynUSB3::Interfaces::IVideoSource&, VynUSB3::OverlayPaintEventArgs& args) {
        ++paints;
        painted = &args.Graphics;
        EXPECT_EQ(args.ClipRectangle.Width, args.Graphics.Width);
        EXPECT_EQ(args.Graphics.At(0, 0), VynUSB3::OverlaySurface::kTransparent);
        args.Graphics.At(0, 0) = 0x00FFFFFF;
    });
    camera.OverlayRefresh();
    // With no live control attached, the refresh calls no handler.
    EXPECT_EQ(paints, 0);

    const auto window = VynUSB3::LiveControl::CreateInMemory(64, 48);
    camera.SetLiveControl(window);
    camera.SetOverlay(true);
    camera.OverlayRefresh();
    camera.OverlayRefresh(); // cleared again for each paint
    // The count is read with no wait after the two refreshes, so each refresh runs the handler
    // before it returns.
    EXPECT_EQ(paints, 2);
    ASSERT_NE(painted, nullptr);
    EXPECT_GT(painted->Width, 0);
    camera.SetOverlay(false);
    EXPECT_FALSE(camera.GetOverlay());
}

} // namespace
