#pragma once

#include "VynUSB3/Export.h"
#include "VynUSB3/Interfaces/ICalibrationControl.h"
#include "VynUSB3/Interfaces/IDevice.h"
#include "VynUSB3/Interfaces/IFeatureController.h"
#include "VynUSB3/Interfaces/IFeatureInquireable.h"
#include "VynUSB3/Interfaces/IFlashCapable.h"
#include "VynUSB3/Interfaces/IPIOController.h"
#include "VynUSB3/Interfaces/ISequencerControl.h"
#include "VynUSB3/Interfaces/IUARTControl.h"
#include "VynUSB3/Interfaces/ITriggerManager.h"
#include "VynUSB3/Interfaces/IUserConfig.h"
#include "VynUSB3/Interfaces/IUserLutControl.h"
#include "VynUSB3/Interfaces/IVideoController.h"
#include "VynUSB3/Interfaces/IVideoSource.h"
#include "VynUSB3/Interfaces/IXmlCapable.h"
#include "VynUSB3/ProfilometerControl.h"

#include <memory>

namespace VynUSB3 {

namespace Detail {
struct CameraState;
struct InternalCamera;
class SourceState;
}

// A camera of the matrix and linear families, as the host works with it: its
// connection, video format and head-0 video source, with their events, and
// its triggers.
// Construction reads no register: the object lists the cameras of its family
// on the USB backend chosen (SelectUsbBackend) and opens none.
//
// Every member raises the public error kinds (Exceptions.h), with the
// library's message. After Dispose, every member raises
// InvalidOperationException "The camera object has been disposed.".
class VYNUSB3_API GenericCamera : public Interfaces::IDevice,
                                  public Interfaces::IVideoController,
                                  public Interfaces::IVideoSource,
                                  public Interfaces::IFeatureController,
                                  public Interfaces::IFeatureInquireable,
                                  public Interfaces::ITriggerManager,
                                  public Interfaces::IPIOController,
                                  public Interfaces::IXmlCapable,
                                  public Interfaces::IFlashCapable {
public:
    GenericCamera();
    GenericCamera(const GenericCamera&) = delete;
    GenericCamera& operator=(const GenericCamera&) = delete;
    // Runs Dispose.
    ~GenericCamera() override;

    // Stops every event of this object from calling a handler (a handler
    // running on another thread is waited for), then destroys the camera:
    // acquisition stops and the camera closes. A second call does nothing.
    //
    // Called from inside one of this object's own event handlers, Dispose
    // does not wait for that handler: the object is disposed at once (no
    // handler is called any more, members raise), and the camera itself is
    // destroyed when the handler returns, on the handler's thread.
    void Dispose();
    bool IsDisposed() const noexcept;

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/DeviceEvents.inc"
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/SourceEvents.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/Triggers.inc"
#include "VynUSB3/lists/PIOController.inc"
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
// The settings file: every setting of the camera and its parts (with a
// sequencer, those of every page), the user configuration and the
// calibration. Saving during acquisition stops the stream while the file is
// written and starts it again: the frame counters restart, and the
// acquisition-stopped and -started events are raised. Loading reads the
// whole file first (VynException for a malformed one, before anything is
// applied) and leaves acquisition off; a setting the camera refuses raises
// its error, its message naming the element (and the sequencer page), with
// what came before it applied.
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

#include "VynUSB3/lists/PlainMembers.h"
#include "VynUSB3/lists/Controls.inc"
#include "VynUSB3/lists/IOControls.inc"
#include "VynUSB3/lists/EndMembers.h"

protected:
    // For a model class: the camera of its family.
    explicit GenericCamera(std::unique_ptr<Detail::InternalCamera> camera);
    // For a model class that adds members of its own.
    Detail::CameraState& State() const noexcept { return *state_; }

private:
    std::shared_ptr<Detail::CameraState> state_;
};

// The video source of a camera's second head. It does not own the head:
// the camera does, and the object is valid while its camera is. Dispose (and
// the destructor) only stops its events from calling handlers.
class VYNUSB3_API VideoSource : public Interfaces::IVideoSource {
public:
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;
    ~VideoSource() override;

    void Dispose();

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/SourceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"

    // For the library: over a head that the camera owns.
    explicit VideoSource(std::shared_ptr<Detail::SourceState> head);

private:
    std::shared_ptr<Detail::SourceState> state_;
};

} // namespace VynUSB3
