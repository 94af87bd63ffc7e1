// A host that keeps its camera objects in static storage, as hosts keep a
// singleton: one in a global built on demand, one in a function-local
// static. Both are opened on the simulated camera, one streams with frame
// handlers installed, and main returns with it still streaming. The exit
// destroys them after every object the library built on first use since
// (the library's process-wide objects must still be there): under the
// sanitizers a use of one after it went fails the run.
//
// Built as a host is: the public headers only, linked to libvynusb3.so.
#include "VynUSB3/VynUSB3.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

// Emplaced in main: its destructor was registered before the library's
// first-use objects were built, so it runs after theirs would.
std::optional<VynUSB3::GenericCamera> gCamera;

VynUSB3::MatrixCamera& LocalCamera()
{
    static VynUSB3::MatrixCamera camera;
    return camera;
}

std::atomic<int> gFrames{0};

bool WaitForFrames(int count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gFrames.load() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main()
{
    try {
        VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated);
        gCamera.emplace();
        gCamera->SetCamera(0);
        gCamera->FrameAcquired().Add([](VynUSB3::Interfaces::IVideoSource&, const VynUSB3::EventArgs&) { ++gFrames; });
        gCamera->CameraListChanged().Add([](VynUSB3::Interfaces::IDevice&, const VynUSB3::EventArgs&) {});
        gCamera->SetAcquire(true);
        if (!WaitForFrames(5)) {
            std::fprintf(stderr, "no frames from the simulated camera\n");
            return 1;
        }
        // A second connection to the same camera, streaming elsewhere.
        LocalCamera().SetCamera(0);
        if (!LocalCamera().IsOpen() || !gCamera->GetAcquire()) {
            std::fprintf(stderr, "the cameras in static storage are not open and streaming\n");
            return 1;
        }
    } catch (const VynUSB3::Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("streaming at exit\n");
    return 0;
}
