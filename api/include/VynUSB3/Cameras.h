#pragma once

#include "VynUSB3/GenericCamera.h"
#include "VynUSB3/Interfaces/IBasicPIOController.h"
#include "VynUSB3/Interfaces/IBasicTriggerManager.h"
#include "VynUSB3/VideoTypes.h"

namespace VynUSB3 {

namespace Detail {
// The camera families a facade class may list and open.
enum class Family { Generic, Matrix, Linear, Sulin, Vantor, VantorProf, VantorMP, Zelt, ZeltProf, Pexo };
// The internal camera of a family, for the constructors below.
VYNUSB3_API std::unique_ptr<InternalCamera> MakeCamera(Family family);
struct TwoHeadState;
struct TamoState;
} // namespace Detail

// The model classes: each lists and opens the cameras of its family only.

class VYNUSB3_API MatrixCamera : public GenericCamera {
public:
    MatrixCamera();

protected:
    using GenericCamera::GenericCamera;
};

class VYNUSB3_API LinearCamera : public GenericCamera {
public:
    LinearCamera();

protected:
    using GenericCamera::GenericCamera;
};

class VYNUSB3_API SulinCamera final : public LinearCamera {
public:
    SulinCamera();
};

class VYNUSB3_API VantorCamera : public MatrixCamera {
public:
    VantorCamera();

protected:
    using MatrixCamera::MatrixCamera;
};

class VYNUSB3_API VantorProfCamera final : public VantorCamera {
public:
    VantorProfCamera();
};

// The two-head camera: head 0 is this object's own video source, head 1
// the SecondaryVideoSource object; both stream while acquisition is on (the
// second one while the current mode enables it). Dispose silences the
// second head's events first, then runs the camera's disposal.
class VYNUSB3_API VantorMPCamera final : public VantorCamera {
public:
    VantorMPCamera();

#include "VynUSB3/lists/PlainMembers.h"
#include "VynUSB3/lists/TwoHead.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::shared_ptr<Detail::TwoHeadState> state_;
};

class VYNUSB3_API ZeltCamera : public MatrixCamera {
public:
    ZeltCamera();

protected:
    using MatrixCamera::MatrixCamera;
};

class VYNUSB3_API ZeltProfCamera final : public ZeltCamera {
public:
    ZeltProfCamera();
};

class VYNUSB3_API PexoCamera final : public MatrixCamera {
public:
    PexoCamera();
};

// The reduced camera: no flash user sets of the full kind, settings file,
// triggers, I/O ports, calibration, sequencer, profilometer or UART. In their
// place its Trigger object and its basic I/O members; of the control
// objects only UserLut and UserConfig. Built like GenericCamera: it lists
// the cameras of its family on the USB backend chosen and opens none.
//
// Every member raises the public error kinds (Exceptions.h), with the
// library's message. After Dispose, every member raises
// InvalidOperationException "The camera object has been disposed.".
class VYNUSB3_API TamoCamera final : public Interfaces::IDevice,
                                     public Interfaces::IVideoController,
                                     public Interfaces::IVideoSource,
                                     public Interfaces::IFeatureController,
                                     public Interfaces::IFeatureInquireable,
                                     public Interfaces::IBasicPIOController {
public:
    TamoCamera();
    TamoCamera(const TamoCamera&) = delete;
    TamoCamera& operator=(const TamoCamera&) = delete;
    // Runs Dispose.
    ~TamoCamera() override;

    // As GenericCamera::Dispose: no handler is called afterwards, then the
    // camera is destroyed (acquisition stops, the camera closes). A second
    // call does nothing.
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
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/BasicPIO.inc"
#include "VynUSB3/lists/EndMembers.h"

#include "VynUSB3/lists/PlainMembers.h"
#include "VynUSB3/lists/TamoControls.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::shared_ptr<Detail::TamoState> state_;
};

} // namespace VynUSB3
