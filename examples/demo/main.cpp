// The demo: lists the cameras, opens the first (the built-in simulated
// camera when none is attached), sets a mode, a size and a frame rate,
// acquires for a few seconds while printing the frame rate and the lost
// frames once a second (with --live also showing the stream in a window,
// the rate drawn over it), saves one frame as BMP and TIFF, records a short
// AVI and closes. It uses the library's public interface only.

#include "CameraSettings.h"
#include "DemoOptions.h"
#include "LiveView.h"

#include "VynUSB3/VynUSB3.h"

#include <algorithm>
#include <atomic>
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
#include <thread>

namespace {

using namespace VynDemo;
using VynUSB3::BufferPtr;
using VynUSB3::GenericCamera;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kAviFrames = 36;
// A frame fetch waits this long before the camera counts as silent.
constexpr uint32_t kFrameWaitMs = 2000;

BufferPtr NextFrame(std::optional<BufferPtr> frame)
{
    if (!frame)
        throw std::runtime_error("no frame came within " + std::to_string(kFrameWaitMs) + " ms");
    return *frame;
}

void PrintCameras(const std::vector<std::string>& cameras, VynUSB3::UsbBackend backend)
{
    std::printf("Cameras (%s): %zu\n",
                backend == VynUSB3::UsbBackend::Libusb ? "USB (libusb)" : "simulated camera (no camera is attached)",
                cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i)
        std::printf("  %zu: %s\n", i, cameras[i].c_str());
    if (cameras.empty())
        throw std::runtime_error("no camera found");
}

void PrintOpenedCamera(GenericCamera& camera)
{
    std::printf("Opened camera 0: %s, serial %s, firmware %s\nVideo modes:\n", camera.GetName().c_str(),
                camera.GetSerialNumber().c_str(), camera.GetVersion().c_str());
    for (const VynUSB3::VideoModeDescriptor& mode : camera.GetAvailableVideoModes()) {
        std::string codings;
        for (const VynUSB3::ColorCoding coding : mode.ColorCodings)
            codings += (codings.empty() ? "" : ", ") + coding.GetName();
        std::printf("  %s: %s\n", mode.ToString().c_str(), codings.c_str());
    }
}

// Sets the camera up as asked and returns the frame rate it runs at (0 when
// the mode has no frame-rate setting).
float SetUpCamera(GenericCamera& camera, const DemoOptions& options)
{
    ConfigureCamera(camera, options);
    const float rate = camera.GetFrameRateAvailable() ? camera.GetFrameRate() : 0.0f;
    std::printf("Set mode %d, %s, %d x %d, %.1f frames per second\n", camera.GetVideoMode(),
                camera.GetColorCoding().GetName().c_str(), camera.GetImageSizeX(), camera.GetImageSizeY(), rate);
    // Recordings and pictures are BGR whatever the camera sends.
    camera.SetImageTimeout(kFrameWaitMs);
    camera.SetAutoBitmapColorCoding(false);
    camera.SetBitmapColorCoding(VynUSB3::ColorCoding::BGR24);
    return rate;
}

int RunDemo(const DemoOptions& options)
{
    const std::filesystem::path folder = options.outputFolder;
    std::filesystem::create_directories(folder);

    const VynUSB3::UsbBackend backend = VynUSB3::SelectUsbBackendFromEnvironment();
    GenericCamera camera;
    PrintCameras(camera.GetCameraList(), backend);
    camera.SetCamera(0);
    PrintOpenedCamera(camera);
    const float cameraRate = SetUpCamera(camera, options);

    // Frame events come on their own threads, while this one goes on.
    std::atomic<uint32_t> delivered{0};
    std::atomic<uint32_t> lost{0};
    camera.FrameAcquired().Add([&](auto&, const auto&) { ++delivered; });
    camera.FrameLost().Add([&](auto&, const auto&) { ++lost; });
    std::unique_ptr<LiveView> live;
    if (options.live) {
        live = std::make_unique<LiveView>(camera, camera.GetImageSizeX(), camera.GetImageSizeY());
        std::printf("Live window 0x%lx (%d x %d) on display %s\n", live->GetWindowId(), camera.GetImageSizeX(),
                    camera.GetImageSizeY(), std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "(default)");
    }

    std::printf("Acquiring for %d s\n", options.seconds);
    camera.SetAcquire(true);
    const Clock::time_point start = Clock::now();
    uint32_t acquired = 0;
    for (int second = 1; second <= options.seconds; ++second) {
        const uint32_t acquiredBefore = acquired;
        const uint32_t deliveredBefore = delivered.load();
        const Clock::time_point began = Clock::now();
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        acquired = camera.GetNumOfAcquiredFrames();
        const double measured = (acquired - acquiredBefore) / std::chrono::duration<double>(Clock::now() - began).count();
        std::printf("%3d s: %u frames acquired, %.1f fps (camera %.1f fps), %u delivered, %u lost\n", second,
                    acquired - acquiredBefore, measured, cameraRate, delivered.load() - deliveredBefore, lost.load());
        std::fflush(stdout);
        if (live)
            live->ShowFrameRate(measured);
    }

    const BufferPtr raw = NextFrame(camera.GetRawDataPtr(true));
    raw.SaveBitmap((folder / "frame.bmp").string());
    raw.SaveTiff((folder / "frame.tiff").string());
    std::printf("Saved one frame (%u x %u): %s, %s\n", raw.GetWidth(), raw.GetHeight(),
                (folder / "frame.bmp").c_str(), (folder / "frame.tiff").c_str());

    // A camera without a frame-rate setting records at the rate it ran.
    const float rateSeen = cameraRate > 0 ? cameraRate : static_cast<float>(acquired) / options.seconds;
    const auto fps = static_cast<uint32_t>(std::max(1.0f, std::round(rateSeen)));
    const BufferPtr first = NextFrame(camera.GetImagePtr(true));
    VynUSB3::VideoEncoder recording(first.GetWidth(), first.GetHeight(), VynUSB3::VideoEncoder::ColorCode::Color, fps);
    recording.Open((folder / "recording.avi").string());
    recording.AddFrame(first);
    for (uint32_t frames = 1; frames < kAviFrames; ++frames)
        recording.AddFrame(NextFrame(camera.GetImagePtr(true)));
    recording.Close();
    std::printf("Recorded %u frames at %u fps: %s\n", kAviFrames, fps, (folder / "recording.avi").c_str());

    camera.SetAcquire(false);
    live.reset();
    camera.Close();
    std::printf("Closed. %u frames acquired in %d s (%.1f fps, camera %.1f fps), %u lost\n", acquired,
                options.seconds, static_cast<double>(acquired) / options.seconds, cameraRate, lost.load());
    if (lost.load() != 0) {
        std::fprintf(stderr, "vynusb3-demo: %u frames were lost\n", lost.load());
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
