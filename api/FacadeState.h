#pragma once

// What the public facades hold (library side).

#include "VynUSB3/BufferFifo.h"
#include "VynUSB3/ChunkData.h"
#include "VynUSB3/Events.h"
#include "VynUSB3/Interfaces/IDevice.h"
#include "VynUSB3/Interfaces/IVideoSource.h"
#include "VynUSB3/LiveControl.h"
#include "cameras/GenericCamera.h"
#include "platform/paint/LiveWindow.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CVynUSB3 {
class BufferFifo;
class VideoSource;
class PatternGenControl;
} // namespace CVynUSB3

namespace VynUSB3::Detail {

struct ControlObjects;
struct IOObjects;
struct TriggerObjects;

struct InternalCamera {
    std::unique_ptr<CVynUSB3::GenericCamera> camera;
};

struct Window {
    std::shared_ptr<CVynUSB3::Platform::LiveWindow> window;
    unsigned long windowId = 0;
};

// Whether the camera that an object points into still exists; shared by the
// objects that outlive a read (FIFOs, control objects).
using Liveness = std::shared_ptr<const std::atomic<bool>>;

// Raises the disposal error unless `alive`.
void RequireAlive(const std::atomic<bool>& alive);

// An internal part that a public object reaches only while its camera exists
// (control, trigger and pattern-generator objects).
template <class Part>
struct LivePart {
    Liveness alive;
    Part* part;

    Part& Get() const
    {
        RequireAlive(*alive);
        return *part;
    }
};

struct FifoTarget {
    Liveness alive;
    CVynUSB3::BufferFifo* fifo;
    CVynUSB3::BufferFifo& Fifo() const;
};

// One head's public side: the bridge of its six events, OverlayPaint, and
// the live window and overlay.
class SourceState : public std::enable_shared_from_this<SourceState> {
public:
    // `owner` marks the handlers' scope (the camera's disposal defers to it).
    SourceState(CVynUSB3::VideoSource& source, Liveness alive, const void* owner);
    SourceState(const SourceState&) = delete;
    SourceState& operator=(const SourceState&) = delete;

    // Installs the bridge on the source's events, with `sender` as the sender.
    void Install(Interfaces::IVideoSource& sender);
    // Null handlers on the six events (a handler running on another thread
    // is waited for); no handler is called afterwards.
    void Uninstall() noexcept;

    CVynUSB3::VideoSource& Source() const;

    // The facade's members with logic of their own.
    std::vector<BufferPtr> GetBurst();
    std::vector<BufferPtr> GetRawBurst();
    std::optional<FrameWithChunkData> GetImageChunk(bool wait);
    std::optional<FrameWithChunkData> GetImageDataChunk(bool wait);
    std::optional<FrameWithChunkData> GetRawDataChunk(bool wait);
    BufferFifo GetRawBufferFifo();
    BufferFifo GetImageBufferFifo();
    void SetLiveControl(std::shared_ptr<LiveControl> control);
    std::shared_ptr<LiveControl> GetLiveControl();
    void SetOverlay(bool overlay);
    void OverlayRefresh();

    // Whether an overlay bitmap is kept (for tests).
    bool HasOverlayBitmap();

    using SourceEvent = Event<Interfaces::IVideoSource>;
    SourceEvent FrameAcquired;
    SourceEvent FrameLost;
    SourceEvent RawFrameAcquired;
    SourceEvent AcquisitionStarted;
    SourceEvent AcquisitionStopped;
    SourceEvent FormatChanged;
    Event<Interfaces::IVideoSource, OverlayPaintEventArgs> OverlayPaint;

private:
    void Bridge(CVynUSB3::Event& from, SourceEvent SourceState::*to);

    CVynUSB3::VideoSource* const source_;
    const Liveness alive_;
    const void* const owner_;
    Interfaces::IVideoSource* sender_ = nullptr;
    std::atomic<bool> installed_{false};
    // Re-entrant: an OverlayPaint handler may set the live control.
    std::recursive_mutex overlayLock_;
    std::optional<OverlaySurface> overlay_;
    std::weak_ptr<LiveControl> liveControl_;
};

// The camera facade's state: the internal camera it owns, its head 0 and
// the device events.
struct CameraState : std::enable_shared_from_this<CameraState> {
    // A camera of the full camera's tree.
    explicit CameraState(std::unique_ptr<CVynUSB3::GenericCamera> internal);
    // A camera of another class built on the same core (the reduced camera);
    // Camera() then raises, Core() reaches it.
    explicit CameraState(std::shared_ptr<CVynUSB3::CameraCore> internal);

    // The set-up's steps: the device events' bridge, the head's bridge.
    void Install(Interfaces::IDevice& deviceSender, Interfaces::IVideoSource& sourceSender);
    void Dispose() noexcept;

    CVynUSB3::GenericCamera& Camera() const;
    // The parts every camera class has (connection, video controller, head 0).
    CVynUSB3::CameraCore& Core() const;

    using DeviceEvent = Event<Interfaces::IDevice>;
    DeviceEvent CameraListChanged;
    DeviceEvent CameraPlugged;
    DeviceEvent CameraUnplugged;
    DeviceEvent OverTemperatureStatusChanged;

    // The internal camera, owned; `camera` is it as a full camera (null for
    // another class).
    CVynUSB3::GenericCamera* camera = nullptr;
    std::shared_ptr<CVynUSB3::CameraCore> internal;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<SourceState> head0;
    // The trigger objects it hands out, made at set-up.
    std::shared_ptr<const TriggerObjects> triggers;
    // Every head's public side, a model's further head before head 0: each
    // is uninstalled before the camera, whose events they use, goes (a
    // later head's facade may outlive its camera).
    std::vector<std::weak_ptr<SourceState>> heads;
    Interfaces::IDevice* deviceSender = nullptr;
    // The camera's control objects, made at set-up (api/ControlObjects.h).
    std::shared_ptr<ControlObjects> controls;
    // The I/O ports and the sequencer, profilometer and UART objects
    // (api/PublicIO.h).
    std::shared_ptr<IOObjects> io;
};

} // namespace VynUSB3::Detail
