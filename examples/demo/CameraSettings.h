#pragma once

#include "DemoOptions.h"

#include "VynUSB3/Interfaces/IVideoController.h"

namespace VynDemo {

// The demo's camera set-up, on an open camera that is not acquiring: the
// mode, size and frame rate of the options, or the first mode at about
// 640 x 480 and 30 frames per second; in RGB colour where the mode offers
// it, from the sensor's top left. What the camera does not offer it
// refuses with its own exception and message.
void ConfigureCamera(VynUSB3::Interfaces::IVideoController& video, const DemoOptions& options);

} // namespace VynDemo
