/*
 * Builds the public live view over one of two platform windows, an in-memory surface or an X11
 * window, and reads its client size, window id and pixel snapshots. Each factory fills a
 * Detail::Window and hands it to the constructor, which owns it. Only the X11 factory sets
 * windowId.
 */
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/LiveControl.h"

#include "api/ErrorTranslation.h"
#include "api/FacadeState.h"
#include "platform/paint/MemoryWindow.h"
#include "platform/paint/X11Window.h"

#include <stdexcept>

namespace VynUSB3 {
namespace {

constexpr const char* kTitle = "VynUSB3 live";

} // namespace

LiveControl::LiveControl(std::unique_ptr<Detail::Window> window) : window_(std::move(window)) {}
LiveControl::~LiveControl() = default;

std::shared_ptr<LiveControl> LiveControl::CreateInMemory(int32_t width, int32_t height)
{
    return CVynUSB3::Translated([&] {
        auto window = std::make_unique<Detail::Window>();
        window->window = std::make_shared<CVynUSB3::Platform::MemoryWindow>(width, height);
        return std::make_shared<LiveControl>(std::move(window));
    });
}

std::shared_ptr<LiveControl> LiveControl::CreateX11(const std::string& display, int32_t width, int32_t height)
{
    // This check runs before any window is made, so a build without X11 fails with
    // NotImplementedException.
    if (!CVynUSB3::Platform::X11Window::Available())
        throw NotImplementedException("This build has no X11 live window (libX11 was not found when it was configured).");
    std::shared_ptr<CVynUSB3::Platform::X11Window> x11;
    try {
        x11 = CVynUSB3::Translated([&] { return CVynUSB3::Platform::X11Window::Create(display, width, height, kTitle); });
    } catch (const std::runtime_error& error) {
        throw VynException(error.what());
    }
    auto window = std::make_unique<Detail::Window>();
    window->windowId = x11->GetWindowId();
    window->window = std::move(x11);
    return std::make_shared<LiveControl>(std::move(window));
}

int32_t LiveControl::GetClientWidth() const
{
    return window_->window->GetClientRect().Width();
}

int32_t LiveControl::GetClientHeight() const
{
    return window_->window->GetClientRect().Height();
}

unsigned long LiveControl::GetWindowId() const
{
    return window_->windowId;
}

std::vector<uint32_t> LiveControl::Snapshot() const
{
    // The front surface stays locked while it is copied. Width is widened before the
    // multiplication, so a 640 x 480 surface copies 307200 pixels.
    const CVynUSB3::Platform::LockedSurface surface = window_->window->LockFrontSurface();
    return std::vector<uint32_t>(surface->Data(),
                                 surface->Data() + static_cast<size_t>(surface->Width()) * surface->Height());
}

} // namespace VynUSB3
