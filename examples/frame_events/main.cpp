// Frame events: the camera calls a handler for each frame it has converted,
// on the event's own thread; the handler fetches that frame. The program
// stops after 20 frames (or 10 seconds) and prints what it saw. Then the
// camera acquires triggered by software: each SoftwareTrigger call makes it
// send exactly one frame.

#include "VynUSB3/VynUSB3.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

int main()
{
    try {
        VynUSB3::SelectUsbBackendFromEnvironment();
        VynUSB3::GenericCamera camera;
        if (camera.GetCameraList().empty()) {
            std::fprintf(stderr, "frame-events: no camera found\n");
            return 1;
        }
        camera.SetCamera(0);
        std::printf("Opened %s, serial %s\n", camera.GetName().c_str(), camera.GetSerialNumber().c_str());

        std::mutex mutex;
        std::condition_variable enough;
        int frames = 0;
        // Runs on the FrameAcquired event's thread, one call at a time
        // (frames that come while it runs are announced once afterwards).
        // Without waiting, the fetch gives the newest converted frame.
        camera.FrameAcquired().Add([&](VynUSB3::Interfaces::IVideoSource& source, const VynUSB3::EventArgs&) {
            const std::optional<VynUSB3::BufferPtr> frame = source.GetImagePtr(false);
            if (!frame)
                return;
            std::lock_guard lock(mutex);
            if (++frames <= 3)
                std::printf("frame %d: %u x %u, %s\n", frames, frame->GetWidth(), frame->GetHeight(),
                            frame->GetColorCoding().GetName().c_str());
            enough.notify_one();
        });
        camera.AcquisitionStarted().Add([](auto&, const auto&) { std::printf("acquisition started\n"); });

        camera.SetAcquire(true);
        {
            std::unique_lock lock(mutex);
            enough.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= 20; });
        }
        camera.SetAcquire(false);
        // A frame converted just before the stop may still be announced.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // Triggered acquisition: one frame per trigger, and none in between.
        const std::shared_ptr<VynUSB3::Interfaces::ITriggerControl> frameStart = camera.GetFrameStartTrigger();
        frameStart->SetSource(VynUSB3::TriggerSource::Software);
        frameStart->SetEnabled(true);
        int freeRunning = 0;
        {
            std::lock_guard lock(mutex);
            freeRunning = std::exchange(frames, 0);
        }
        std::printf("%d frames by event\n", freeRunning);
        camera.SetAcquire(true);
        constexpr int kTriggers = 5;
        for (int i = 1; i <= kTriggers; ++i) {
            camera.SoftwareTrigger();
            // One trigger at a time: frames that come during one handler
            // call are announced once.
            std::unique_lock lock(mutex);
            enough.wait_for(lock, std::chrono::seconds(5), [&] { return frames >= i; });
        }
        // Time for a frame that no trigger asked for (there is none).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        camera.SetAcquire(false);
        frameStart->SetEnabled(false);
        // No handler runs after this.
        camera.Dispose();
        std::printf("%d frames for %d software triggers\n", frames, kTriggers);
        return freeRunning >= 20 && frames == kTriggers ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame-events: %s\n", error.what());
        return 1;
    }
}
