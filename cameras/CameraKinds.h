#pragma once

#include "cameras/IGenericCamera.h"
#include "core/Array.h"
#include "imaging/BufferPtr.h"
#include "video/PolarizedOutput.h"

namespace CVynUSB3 {

// Which family a camera object is: marker interfaces with no operation of
// their own, asked with dynamic_cast, except IVantorMPCamera, the two-head
// camera's.
class IMatrixCamera : public virtual IGenericCamera {};
class ILinearCamera : public virtual IGenericCamera {};
class ISulinCamera : public virtual ILinearCamera {};
class IVantorCamera : public virtual IMatrixCamera {};
class IVantorProfCamera : public virtual IVantorCamera {};
// The two-head camera: its second head and the frames of both heads taken
// together. The settings of the second head's output belong to the current
// video mode; their getters and setters take the device lock, and the
// setters are refused during acquisition.
class IVantorMPCamera : public virtual IVantorCamera {
public:
    virtual IVideoSource& GetSecondaryVideoSource() = 0;
    virtual bool GetSecondaryVideoSourceAvailable() = 0;
    virtual bool GetSecondaryVideoSourceEnabled() = 0;
    virtual void SetSecondaryVideoSourceEnabled(bool enabled) = 0;
    virtual PolarizedOutput GetSecondaryVideoSourcePolarizedOutput() = 0;
    virtual void SetSecondaryVideoSourcePolarizedOutput(PolarizedOutput output) = 0;
    // One frame per head, in head order, all of one frame id: with wait,
    // the next such set within the larger ImageTimeout of the two heads;
    // without, the last one at once. Empty when none came, and from an
    // acquisition stop until the next start.
    virtual void GetSyncFrames(Array<BufferPtr>& frames, bool wait) = 0;
    virtual void GetSyncRawFrames(Array<BufferPtr>& frames, bool wait) = 0;
};
class IZeltCamera : public virtual IMatrixCamera {};
class IZeltProfCamera : public virtual IZeltCamera {};
class IPexoCamera : public virtual IMatrixCamera {};

} // namespace CVynUSB3
