#pragma once

#include "calibration/FlashFeatureControl.h"

namespace CVynUSB3 {

class IMessenger;
class ISOController;
class VideoSource;

// Carries the host-side settings a user set cannot hold in the camera's own
// registers (the streaming settings and head 0's video-source settings)
// through the FlashFeature record: Store fills and writes the record before
// a user-set save, Restore reads it after a user-set load and applies it
// through the settings' own setters. Opening the camera never applies it.
// Both do nothing without the peripheral.
class FlashFeatureHelper {
public:
    // Reads nothing.
    FlashFeatureHelper(IMessenger* device, ISOController* streaming, VideoSource* source);
    FlashFeatureHelper(const FlashFeatureHelper&) = delete;
    FlashFeatureHelper& operator=(const FlashFeatureHelper&) = delete;

    // The camera's open step: the peripheral's presence only.
    void Refresh();
    // Streaming settings (idle states, bulk endpoint, periods, requests),
    // then the video source's (automatic and bitmap colour coding, flip,
    // rotate, image time-out) into the record, which is then written.
    void Store();
    // A record with a valid tag is applied in the same order; a setter that
    // refuses ends it there (what came before stays applied). A flip or
    // rotate id of 4 or more raises "Invalid FlipMode id." or "Invalid
    // RotateMode id." in its turn.
    void Restore();

    FlashFeatureControl& GetControl() noexcept { return control_; }

private:
    IMessenger* device_;
    ISOController* streaming_;
    VideoSource* source_;
    FlashFeatureControl control_;
};

} // namespace CVynUSB3
