#pragma once

#include "acquisition/VideoControllerFormat.h"
#include "acquisition/VideoSource.h"
#include "cameras/ScopedRegistration.h"
#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "controls/ISequencerRefreshable.h"
#include "device/Device.h"
#include "device/IDeviceHooks.h"
#include "device/ISOController.h"
#include "video/VideoController.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// What every camera class is built on: the connection, the streaming
// controller, the video controller with its acquisition format, the video
// source of head 0, the feature inquiry and the feature controller, and
// their registrations with one another. The core is the connection's hooks:
// opening runs InitFromCamera, closing stops acquisition on every head and
// then the transport.
//
// Construction reads no register and starts no thread. Destruction (and
// Shutdown, which a derived class runs first in its own destructor) ends
// every background access of the connection, runs the closing step (every
// streaming, image and display thread joined) and silences the video
// source's events before any part goes; the registrations are then undone
// and the parts go in the reverse order of their construction.
//
// Threads: see docs/threads.md (the camera's object graph).
class CameraCore : private IDeviceHooks, private ISequencerRefreshable {
public:
    CameraCore(const CameraCore&) = delete;
    CameraCore& operator=(const CameraCore&) = delete;

    // The parts, reached by the host through the camera.
    Device& GetDevice() noexcept { return device_; }
    ISOController& GetStreamingController() noexcept { return transport_; }
    VideoController& GetVideoController() noexcept { return video_; }
    VideoSource& GetVideoSource() noexcept { return source_; }
    FeatureInquireable& GetFeatureInquiry() noexcept { return inquiry_; }
    FeatureController& GetFeatureController() noexcept { return features_; }
    uint32_t GetFamilyCode() const noexcept { return device_.GetFamilyCode(); }

    // After a sequencer page change or a flash load: every cached register
    // the sequencer manages is read again, each part once. Under the
    // device lock.
    void RefreshSequencerManaged() override;

    // For the destructors: closing step first (acquisition stopped, every
    // thread joined), then the events of the video source stop calling the
    // host. Later calls do nothing.
    void Shutdown() noexcept;

protected:
    CameraCore(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend);
    ~CameraCore() override;

    // The on-open step, run by the connection under its locks after it
    // opened (or re-initialised) a camera: the streaming controller's own
    // (which re-reads the video controller and the streaming set-up), then
    // the feature inquiry and the feature controller. A derived class runs
    // this first and then refreshes its own parts.
    virtual void InitFromCamera(bool initialize);
    // The parts' own refresh steps of a page change; a derived class adds
    // its own after these.
    virtual void RefreshSequencerManagedParts();
    // What a further head is built on: the raw frames of the current mode.
    VideoControllerFormat& GetAcquisitionFormat() noexcept { return format_; }
    // This camera as the page refresher its sequencer calls.
    ISequencerRefreshable& GetPageRefresher() noexcept { return *this; }

private:
    // The connection's hooks.
    void OnDeviceClosing(bool initializing) override;
    void OnDeviceInfoRead() override;
    void OnOpened(bool initialize) override;
    void ResetStreamingDefaults() override;

    Device device_;
    ISOController transport_;
    // Registers with the transport itself and unregisters when it goes.
    VideoController video_;
    VideoControllerFormat format_;
    VideoSource source_;
    FeatureInquireable inquiry_;
    FeatureController features_;
    // Last: undone before any part above goes.
    ScopedRegistration headConsumer_;
    ScopedRegistration head_;
    ScopedRegistration featureParts_;
    ScopedRegistration pageRefreshHooks_;
};

} // namespace CVynUSB3
