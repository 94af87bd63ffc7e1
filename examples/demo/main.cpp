// The demo: lists the cameras, opens the first (the built-in simulated
// camera when none is attached), sets a mode, a size and a frame rate,
// acquires for a few seconds while printing the frame rate and the lost
// frames once a second (with --live also showing the stream in a window,
// the rate drawn over it), saves one frame as BMP and TIFF, records a short
// AVI and closes.

#include "CameraBackend.h"
#include "CameraSettings.h"
#include "DemoOptions.h"
#include "FrameFiles.h"
#include "LiveView.h"

#include "cameras/GenericCamera.h"
#include "core/Exception.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "imaging/VideoEncoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace {

using namespace CVynUSB3;
using namespace VynDemo;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kAviFrames = 36;
// A frame fetch waits this long before the camera counts as silent.
constexpr uint32_t kFrameWaitMs = 2000;

std::string CodingNames(const Array<ColorCoding>& codings)
{
    std::string names;
    for (const ColorCoding coding : codings)
        names += (names.empty() ? "" : ", ") + String(coding.GetName()).ToUtf8();
    return names;
}

// Frames given up in assembly since the camera object was built.
uint32_t LostFrames(GenericCamera& camera)
{
    return camera.GetVideoSource().GetAssembler().GetNumOfLostFrames();
}

void PrintCameras(GenericCamera& camera, const CameraBackend& backend)
{
    std::vector<std::string> cameras;
    for (const String& text : camera.GetDevice().GetCameraList())
        cameras.push_back(text.ToUtf8());
    std::printf("Cameras (%s): %zu\n", backend.GetDescription().c_str(), cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i)
        std::printf("  %zu: %s\n", i, cameras[i].c_str());
    if (cameras.empty())
        throw std::runtime_error("no camera found");
}

void PrintOpenedCamera(GenericCamera& camera)
{
    Device& device = camera.GetDevice();
    std::printf("Opened camera 0: %s, serial %s, firmware %s\n", device.GetName().ToUtf8().c_str(),
                device.GetSerialNumber().ToUtf8().c_str(), device.GetVersion().ToUtf8().c_str());
    std::printf("Video modes:\n");
    for (const VideoModeDescriptor& mode : camera.GetVideoController().GetAvailableVideoModes())
        std::printf("  %s: %s\n", mode.ToString().ToUtf8().c_str(),
                    CodingNames(mode.GetColorCodingArray()).c_str());
}

// Sets the camera up as asked and says what it runs at. Returns the frame
// rate the camera runs at (0 when the mode has no frame-rate setting).
float SetUpCamera(VideoController& video, const DemoOptions& options)
{
    ConfigureCamera(video, options);
    const float rate = video.GetFrameRateAvailable() ? video.GetFrameRate() : 0.0f;
    std::printf("Set mode %d, %s, %d x %d, %.1f frames per second\n", video.GetVideoMode(),
                String(video.GetColorCoding().GetName()).ToUtf8().c_str(), video.GetImageSizeX(),
                video.GetImageSizeY(), rate);
    return rate;
}

BufferPtr NextFrame(VideoSource& source)
{
    BufferPtr frame = source.GetImagePtr(true);
    if (!frame)
        throw std::runtime_error("no frame came within " + std::to_string(kFrameWaitMs) + " ms");
    return frame;
}

// Fetches frames as a host does and prints what came once a second, also
// over the live stream when there is one. Returns the frames acquired.
uint32_t Acquire(GenericCamera& camera, int seconds, float cameraRate, LiveView* live)
{
    VideoSource& source = camera.GetVideoSource();
    const Clock::time_point start = Clock::now();
    uint32_t acquiredBefore = 0;
    Clock::time_point secondBegan = start;
    for (int second = 1; second <= seconds; ++second) {
        uint32_t delivered = 0;
        while (Clock::now() < start + std::chrono::seconds(second)) {
            NextFrame(source);
            ++delivered;
        }
        const Clock::time_point now = Clock::now();
        const uint32_t acquired = source.GetNumOfAcquiredFrames();
        const double elapsed = std::chrono::duration<double>(now - secondBegan).count();
        const double measured = (acquired - acquiredBefore) / elapsed;
        std::printf("%3d s: %u frames acquired, %.1f fps (camera %.1f fps), %u delivered, %u lost\n", second,
                    acquired - acquiredBefore, measured, cameraRate, delivered, LostFrames(camera));
        if (live != nullptr)
            live->ShowFrameRate(measured);
        std::fflush(stdout);
        acquiredBefore = acquired;
        secondBegan = now;
    }
    return acquiredBefore;
}

void SaveOneFrame(VideoSource& source, const std::filesystem::path& folder)
{
    const BufferPtr raw = source.GetRawDataPtr(true);
    if (!raw)
        throw std::runtime_error("no raw frame came within " + std::to_string(kFrameWaitMs) + " ms");
    SaveBitmap(raw, folder / "frame.bmp");
    SaveTiff(raw, folder / "frame.tiff");
    std::printf("Saved one frame (%llu x %llu): %s, %s\n", static_cast<unsigned long long>(raw.GetWidth()),
                static_cast<unsigned long long>(raw.GetHeight()), (folder / "frame.bmp").c_str(),
                (folder / "frame.tiff").c_str());
}

void RecordAvi(VideoSource& source, const std::filesystem::path& folder, float framesPerSecondSeen)
{
    const std::filesystem::path path = folder / "recording.avi";
    const BufferPtr first = NextFrame(source);
    const auto framesPerSecond = static_cast<uint32_t>(std::max(1.0f, std::round(framesPerSecondSeen)));
    VideoEncoder recording(static_cast<uint32_t>(first.GetWidth()), static_cast<uint32_t>(first.GetHeight()),
                           VideoEncoder::ColorCode::Color, framesPerSecond);
    recording.Open(path.string());
    recording.AddFrame(first);
    for (uint32_t frames = 1; frames < kAviFrames; ++frames)
        recording.AddFrame(NextFrame(source));
    recording.Close();
    std::printf("Recorded %u frames at %u fps: %s\n", kAviFrames, framesPerSecond, path.c_str());
}

std::unique_ptr<LiveView> OpenLiveView(GenericCamera& camera)
{
    VideoController& video = camera.GetVideoController();
    auto live = std::make_unique<LiveView>(camera.GetVideoSource(), video.GetImageSizeX(), video.GetImageSizeY());
    const char* display = std::getenv("DISPLAY");
    std::printf("Live window 0x%lx (%d x %d) on display %s\n", live->GetWindowId(), video.GetImageSizeX(),
                video.GetImageSizeY(), display != nullptr ? display : "(default)");
    std::fflush(stdout);
    return live;
}

// How the stream came: a transfer carries as many packets as its length
// holds, so few transfers per frame mean long transfers.
void PrintTransfers(GenericCamera& camera)
{
    const uint64_t transfers = camera.GetStreamingController().GetTransfersDispatched();
    const uint32_t frames = camera.GetVideoSource().GetNumOfAcquiredFrames();
    std::printf("Streamed %u frames in %llu transfers (%.1f per frame)\n", frames,
                static_cast<unsigned long long>(transfers),
                frames == 0 ? 0.0 : static_cast<double>(transfers) / frames);
}

int RunDemo(const DemoOptions& options)
{
    const std::filesystem::path folder = options.outputFolder;
    std::filesystem::create_directories(folder);

    const CameraBackend backend = ChooseCameraBackend();
    GenericCamera camera(backend.GetUsb());
    // The simulated camera was announced before the camera object existed.
    camera.GetDevice().GetRegistry().GetHotplugManager().Flush();
    PrintCameras(camera, backend);
    camera.GetDevice().SetCamera(0);
    PrintOpenedCamera(camera);
    const float cameraRate = SetUpCamera(camera.GetVideoController(), options);

    VideoSource& source = camera.GetVideoSource();
    source.SetImageTimeout(kFrameWaitMs);
    // Recordings and pictures are BGR whatever the camera sends.
    source.SetAutoBitmapColorCoding(false);
    source.SetBitmapColorCoding(ColorCoding::BGR24);
    std::unique_ptr<LiveView> live;
    if (options.live)
        live = OpenLiveView(camera);

    std::printf("Acquiring for %d s\n", options.seconds);
    camera.GetVideoController().SetAcquire(true);
    const uint32_t acquired = Acquire(camera, options.seconds, cameraRate, live.get());
    SaveOneFrame(source, folder);
    // A camera without a frame-rate setting records at the rate it ran.
    RecordAvi(source, folder, cameraRate > 0 ? cameraRate : static_cast<float>(acquired) / options.seconds);
    camera.GetVideoController().SetAcquire(false);
    PrintTransfers(camera);
    const uint32_t lost = LostFrames(camera);
    camera.GetDevice().Close();
    std::printf("Closed. %u frames acquired in %d s (%.1f fps, camera %.1f fps), %u lost\n", acquired,
                options.seconds, static_cast<double>(acquired) / options.seconds, cameraRate, lost);
    if (lost != 0) {
        std::fprintf(stderr, "vynusb3-demo: %u frames were lost\n", lost);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    DemoOptions options;
    try {
        options = ParseDemoOptions(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "vynusb3-demo: %s\n%s", error.what(), DemoUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", DemoUsage().c_str());
        return 0;
    }
    try {
        return RunDemo(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vynusb3-demo: %s\n", error.what());
        return 1;
    }
}
