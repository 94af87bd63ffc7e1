#pragma once

#include <cstdint>

namespace CVynUSB3 {

// What the video controller asks of the video source of each camera head.
// Every call comes under the camera's device lock, on the host thread that
// opens the camera or switches acquisition.
class IVideoHead {
public:
    virtual ~IVideoHead() = default;

    // Prepares the head's frames and threads and enables its packet input;
    // run for every head before the streaming transport starts.
    virtual void Start() = 0;
    // Ends the head's threads and frames; run after its packet input was
    // disabled and the transport stopped. Does nothing when not running.
    virtual void Stop() = 0;
    // Makes the head ignore every further packet; called while the
    // streaming dispatch mutex is held.
    virtual void DisablePacketInput() = 0;
    // The version byte of the camera's frame-combiner peripheral, set at
    // every initialisation: it decides how flushed packets are laid out.
    virtual void SetPacketMode(uint8_t mode) = 0;
    // Re-reads the capabilities of the camera's flip control.
    virtual void RefreshFlipModeControl() = 0;
    // Back to automatic bitmap colour coding, no flip and no rotation.
    virtual void ResetBitmapColorCoding() = 0;
    // Raises the head's FormatChanged event.
    virtual void RaiseFormatChanged() = 0;
    // The camera closes: every frame fetch waiting on the head returns
    // empty, as at a stop. Called after the head stopped.
    virtual void EndFrameFetches() = 0;
    // Whether the head runs its acquisition (between Start and Stop).
    virtual bool IsAcquisitionRunning() const = 0;
};

} // namespace CVynUSB3
