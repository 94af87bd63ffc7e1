#pragma once

#include "core/Array.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/Orientation.h"

namespace CVynUSB3 {

// How a requested flip is shared between the camera's own flip and the
// software conversion. Rotation is always done in software; a bottom-to-top
// bitmap needs its rows in the opposite vertical order of the picture as
// shown, which after a quarter turn is the camera's horizontal axis.
struct FlipSplit {
    // What the camera's flip control is set to; None without a control.
    FlipMode camera = FlipMode::None;
    // What the conversion stamps into every raw frame.
    FlipMode software = FlipMode::None;
};

// The requested flip corrected for the line order and rotation.
FlipMode EffectiveFlip(FlipMode requested, LineOrder order, RotateMode rotate) noexcept;

// cameraOffers: the flips the camera's flip control offers; null when the
// camera has no flip control. The camera takes what it offers; a Diagonal it
// cannot do whole is split into the axis it offers and the other one.
FlipSplit SplitFlip(FlipMode requested, LineOrder order, RotateMode rotate, const Array<FlipMode>* cameraOffers);

} // namespace CVynUSB3
