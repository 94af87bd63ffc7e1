/*
 * Keeps the public facades' state over one internal camera. A shared alive flag is checked by
 * every object that points into the camera before it is used. Bridges relay the internal source
 * and device events to the public events, and each head keeps its live-window and overlay state.
 * CameraState::Install sets up the bridges after construction. Dispose clears the alive flag,
 * closes the public events, removes the bridges, and hands the internal camera's destruction to
 * HandlerScope so that it never runs inside one of the camera's own handlers.
 */
#include "api/FacadeState.h"

#include "api/HandlerScope.h"
#include "api/PublicConversions.h"
#include "acquisition/VideoSource.h"
#include "core/Exception.h"
#include "device/Device.h"
#include "device/OverTemperatureStatusChangedEvent.h"

#include <algorithm>
#include <utility>

namespace VynUSB3::Detail {

void RequireAlive(const std::atomic<bool>& alive)
{
    // Once Dispose has stored false, every checked access after it raises.
    if (!alive.load())
        throw CVynUSB3::InvalidOperationException(L"The camera object has been disposed.");
}

CVynUSB3::BufferFifo& FifoTarget::Fifo() const
{
    RequireAlive(*alive);
    // The FIFO pointer is dereferenced only after the camera has been checked as alive.
    return *fifo;
}

SourceState::SourceState(CVynUSB3::VideoSource& source, Liveness alive, const void* owner)
    : source_(&source), alive_(std::move(alive)), owner_(owner)
{
}

void SourceState::Bridge(CVynUSB3::Event& from, SourceEvent SourceState::*to)
{
    // Raised on its dispatcher only while a host handler is added: a frame
    // event that no host follows costs no thread wake-up per frame. Cleared
    // by Uninstall, before the internal event can go.
    (this->*to).WatchHandlers([&from](bool any) { from.SetHandlerWanted(any); });
    // Held by the event for the object's whole life, cleared by Uninstall,
    // which waits for a call that runs on another thread.
    from.SetHandler([this, to] {
        // The state stays alive for the whole raise even if the host drops its last reference
        // inside the handler; shared_from_this needs the state to be owned by a shared_ptr, as
        // CameraState owns it.
        const std::shared_ptr<SourceState> keep = shared_from_this();
        // The scope marks this call as inside owner's handlers, so a disposal started from the
        // handler defers destroying the camera until the scope ends.
        CVynUSB3::HandlerScope scope(owner_);
        (this->*to).Raise(*sender_, EventArgs{});
    });
}

void SourceState::Install(Interfaces::IVideoSource& sender)
{
    // The sender is set before any bridge exists, so a handler that fires at once already has it.
    sender_ = &sender;
    // The flag lets Uninstall do its work only once, and only after Install.
    installed_.store(true);
    CVynUSB3::VideoSourceEvents& events = source_->GetEvents();
    Bridge(events.frameAcquired, &SourceState::FrameAcquired);
    Bridge(events.frameLost, &SourceState::FrameLost);
    Bridge(events.rawFrameAcquired, &SourceState::RawFrameAcquired);
    Bridge(events.acquisitionStarted, &SourceState::AcquisitionStarted);
    Bridge(events.acquisitionStopped, &SourceState::AcquisitionStopped);
    Bridge(events.formatChanged, &SourceState::FormatChanged);
}

void SourceState::Uninstall() noexcept
{
    // A second call, or a call without Install, returns here.
    if (!installed_.exchange(false))
        return;
    for (SourceEvent* event : {&FrameAcquired, &FrameLost, &RawFrameAcquired, &AcquisitionStarted,
                               &AcquisitionStopped, &FormatChanged}) {
        // The watch is dropped before closing, so later changes to the host handlers no longer
        // reach SetHandlerWanted on the internal event.
        event->WatchHandlers(nullptr);
        event->Close();
    }
    // OverlayPaint has no internal bridge, so it is only closed.
    OverlayPaint.Close();
    CVynUSB3::VideoSourceEvents& events = source_->GetEvents();
    for (CVynUSB3::Event* event :
         std::initializer_list<CVynUSB3::Event*>{&events.frameAcquired, &events.frameLost, &events.rawFrameAcquired,
                                                 &events.acquisitionStarted, &events.acquisitionStopped,
                                                 &events.formatChanged}) {
        // An empty handler replaces the bridge lambda, which captured this.
        event->SetHandler({});
        event->SetHandlerWanted(true); // as it was before the bridge
    }
}

CVynUSB3::VideoSource& SourceState::Source() const
{
    RequireAlive(*alive_);
    return *source_;
}

std::vector<BufferPtr> SourceState::GetBurst()
{
    return Out(As<std::vector<BufferPtr>>{}, Source().GetBurst());
}

std::vector<BufferPtr> SourceState::GetRawBurst()
{
    return Out(As<std::vector<BufferPtr>>{}, Source().GetRawBurst());
}

BufferFifo SourceState::GetRawBufferFifo()
{
    // The FIFO object gets the alive flag together with the pointer, so it raises the disposal
    // error after the camera is gone; Source() has already checked liveness at this point.
    return BufferFifo(std::make_shared<FifoTarget>(FifoTarget{alive_, &Source().GetRawBufferFifo()}));
}

BufferFifo SourceState::GetImageBufferFifo()
{
    return BufferFifo(std::make_shared<FifoTarget>(FifoTarget{alive_, &Source().GetImageBufferFifo()}));
}

void SourceState::SetLiveControl(std::shared_ptr<LiveControl> control)
{
    std::lock_guard lock(overlayLock_);
    // A null control passes a default window handle to the source.
    Source().SetLiveControl(control != nullptr ? control->GetWindow().window
                                               : CVynUSB3::Platform::LiveWindowHandle());
    // The control is held weakly, so the facade does not keep the host's control alive.
    liveControl_ = control;
}

std::shared_ptr<LiveControl> SourceState::GetLiveControl()
{
    std::lock_guard lock(overlayLock_);
    const std::shared_ptr<CVynUSB3::Platform::LiveWindow> window = Source().GetLiveControl().lock();
    std::shared_ptr<LiveControl> control = liveControl_.lock();
    // A control is returned only while both it and the source's window exist and the source still
    // uses this control's window; otherwise the result is null.
    if (window == nullptr || control == nullptr || control->GetWindow().window != window)
        return nullptr;
    return control;
}

void SourceState::SetOverlay(bool overlay)
{
    // The source is changed before the lock is taken. When the overlay is switched off the bitmap
    // is dropped, so the next refresh allocates a new one.
    Source().SetOverlay(overlay);
    std::lock_guard lock(overlayLock_);
    if (!overlay)
        overlay_.reset();
}

bool SourceState::HasOverlayBitmap()
{
    std::lock_guard lock(overlayLock_);
    return overlay_.has_value();
}

void SourceState::OverlayRefresh()
{
    std::lock_guard lock(overlayLock_);
    CVynUSB3::VideoSource& source = Source();
    // Without a live window there is nothing to paint, and the kept bitmap is left as it is.
    if (source.GetLiveControl().expired())
        return;
    CVynUSB3::Platform::Surface surface = source.GetPainter().MakeOverlay(source.GetOutputSize());
    // The bitmap is reallocated only when the size changes. A 640x480 surface after a 640x480 one
    // keeps the 307200-pixel buffer, while an 800x600 one makes a new buffer of 480000 pixels.
    if (!overlay_ || overlay_->Width != surface.Width() || overlay_->Height != surface.Height()) {
        overlay_.reset();
        overlay_.emplace();
        overlay_->Width = surface.Width();
        overlay_->Height = surface.Height();
        overlay_->Pixels.resize(static_cast<size_t>(surface.Width()) * static_cast<size_t>(surface.Height()));
    }
    // The bitmap is cleared on every refresh, so handlers always draw on a transparent surface.
    std::fill(overlay_->Pixels.begin(), overlay_->Pixels.end(), OverlaySurface::kTransparent);
    {
        const std::shared_ptr<SourceState> keep = shared_from_this();
        CVynUSB3::HandlerScope scope(owner_);
        OverlayPaintEventArgs args{*overlay_, Rectangle{0, 0, overlay_->Width, overlay_->Height}};
        // The event is raised with overlayLock_ held; the recursive mutex lets a handler call
        // SetLiveControl on the same thread.
        OverlayPaint.Raise(*sender_, args);
    }
    // A handler may have disposed the camera (its destruction waits for this
    // scope's end).
    if (!alive_->load())
        return;
    // The surface keeps its own size whatever a handler did to the pixels.
    const size_t pixels = static_cast<size_t>(surface.Width()) * static_cast<size_t>(surface.Height());
    // For example, if a handler shrinks the pixels to 1000 on a 640x480 surface, they are padded
    // back to 307200 with transparent pixels; extra pixels from a grown bitmap are cut off.
    overlay_->Pixels.resize(pixels, OverlaySurface::kTransparent);
    std::copy_n(overlay_->Pixels.begin(), pixels, surface.Data());
    source.OverlayRefresh(std::move(surface));
}

CameraState::CameraState(std::unique_ptr<CVynUSB3::GenericCamera> full)
    : camera(full.get()), internal(std::move(full))
{
    // Head 0 shares the camera's alive flag and uses this state as the owner of its handler
    // scopes.
    head0 = std::make_shared<SourceState>(internal->GetVideoSource(), alive, this);
    // The list holds only a weak reference, so Dispose uninstalls the heads that still exist and
    // skips the others.
    heads.push_back(head0);
}

// A reduced camera leaves camera null, so Camera() raises for it.
CameraState::CameraState(std::shared_ptr<CVynUSB3::CameraCore> core) : internal(std::move(core))
{
    head0 = std::make_shared<SourceState>(internal->GetVideoSource(), alive, this);
    heads.push_back(head0);
}

void CameraState::Install(Interfaces::IDevice& device, Interfaces::IVideoSource& source)
{
    deviceSender = &device;
    CVynUSB3::Device& connection = internal->GetDevice();
    // This works like SourceState::Bridge, but the handler is always set and there is no
    // handler-wanted switch.
    auto bridge = [this](CVynUSB3::IEvent& from, DeviceEvent CameraState::*to) {
        from.SetHandler([this, to] {
            const std::shared_ptr<CameraState> keep = shared_from_this();
            CVynUSB3::HandlerScope scope(this);
            (this->*to).Raise(*deviceSender, EventArgs{});
        });
    };
    bridge(connection.GetPluggedEvent(), &CameraState::CameraPlugged);
    bridge(connection.GetUnpluggedEvent(), &CameraState::CameraUnplugged);
    bridge(connection.GetCameraListChangedEvent(), &CameraState::CameraListChanged);
    bridge(connection.GetOverTemperatureStatusChangedEvent(), &CameraState::OverTemperatureStatusChanged);
    // Head 0 is bridged after the device events, with the source facade as its sender.
    head0->Install(source);
}

void CameraState::Dispose() noexcept
{
    // The first call does it; another one (a handler on another dispatcher
    // at the same moment) returns at once rather than wait for this one.
    if (!alive->exchange(false))
        return;
    // The public events are closed first, so no host handler runs during the teardown that
    // follows.
    for (DeviceEvent* event : {&CameraListChanged, &CameraPlugged, &CameraUnplugged, &OverTemperatureStatusChanged})
        event->Close();
    for (const std::weak_ptr<SourceState>& head : heads) {
        if (const std::shared_ptr<SourceState> live = head.lock())
            live->Uninstall();
    }
    CVynUSB3::Device& device = internal->GetDevice();
    // The empty handlers release the bridge lambdas that captured this.
    for (CVynUSB3::IEvent* event : std::initializer_list<CVynUSB3::IEvent*>{
             &device.GetPluggedEvent(), &device.GetUnpluggedEvent(), &device.GetCameraListChangedEvent(),
             &device.GetOverTemperatureStatusChangedEvent()})
        event->SetHandler({});
    // Destroying the camera joins its threads: inside one of its own
    // handlers that waits until the handler returned.
    std::shared_ptr<CVynUSB3::CameraCore> owned(std::move(internal));
    camera = nullptr;
    // The lambda holds owned, so the internal camera is destroyed when the lambda resets it, which
    // stays outside this state's handler scope.
    CVynUSB3::HandlerScope::DeferUntilOutside(this, [owned]() mutable { owned.reset(); });
}

CVynUSB3::GenericCamera& CameraState::Camera() const
{
    RequireAlive(*alive);
    // This is the reduced camera's case, whose full-camera part is null.
    if (camera == nullptr)
        throw CVynUSB3::InvalidOperationException(L"The camera object has no such part.");
    return *camera;
}

CVynUSB3::CameraCore& CameraState::Core() const
{
    RequireAlive(*alive);
    // After Dispose, internal has been moved out, but the alive check raises before it is
    // dereferenced.
    return *internal;
}

} // namespace VynUSB3::Detail
