/*
 * Enables the six events of one video source when it is built and disables them when it goes.
 * Disabling runs in the reverse of the enabling order and drops any error a single disable raises,
 * so the noexcept teardown always reaches every event.
 */
#include "acquisition/VideoSourceEvents.h"

namespace CVynUSB3 {

VideoSourceEvents::VideoSourceEvents(IVideoSource* source)
    : rawFrameAcquired(kRawFrameAcquired, source), frameLost(kFrameLost, source),
      frameAcquired(kFrameAcquired, source), acquisitionStarted(kAcquisitionStarted, source),
      acquisitionStopped(kAcquisitionStopped, source), formatChanged(kFormatChanged, source)
{
    // Casting each member to Event* lets one loop reach both FrameEvent and VideoSourceEvent
    // members; each one starts delivering here.
    for (Event* event : {static_cast<Event*>(&rawFrameAcquired), static_cast<Event*>(&frameLost),
                         static_cast<Event*>(&frameAcquired), static_cast<Event*>(&acquisitionStarted),
                         static_cast<Event*>(&acquisitionStopped), static_cast<Event*>(&formatChanged)})
        event->Enable();
}

VideoSourceEvents::~VideoSourceEvents()
{
    DisableAll();
}

void VideoSourceEvents::DisableAll() noexcept
{
    // The events are disabled in the reverse of their enabling order, formatChanged first and
    // rawFrameAcquired last.
    for (Event* event : {static_cast<Event*>(&formatChanged), static_cast<Event*>(&acquisitionStopped),
                         static_cast<Event*>(&acquisitionStarted), static_cast<Event*>(&frameAcquired),
                         static_cast<Event*>(&frameLost), static_cast<Event*>(&rawFrameAcquired)}) {
        try {
            // An error is dropped here so that the remaining events are still disabled and the
            // noexcept function does not terminate.
            event->Disable();
        } catch (...) {
            // The event's own destruction detaches it anyway.
        }
    }
}

} // namespace CVynUSB3
