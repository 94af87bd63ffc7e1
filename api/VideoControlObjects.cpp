/*
 * Builds the public pattern generator, line delay and subsampling objects over the camera's video
 * controller. Each getter makes a new facade at every call, but every facade wraps the same
 * internal control and shares the camera's liveness.
 */
#include "api/VideoControlObjects.h"

#include "api/FacadeState.h"
#include "api/LineDelay.h"
#include "api/PatternGen.h"
#include "api/SubsamplingControl.h"
#include "video/VideoController.h"

namespace VynUSB3::Detail {

std::shared_ptr<Interfaces::IPatternGenControl> VideoControlObjectsOf::GetPatternGen() const
{
    // Core() reaches the video controller at the moment of the call; the new facade keeps only the
    // control's address and the liveness.
    return std::make_shared<PatternGenFacade>(camera_.alive, camera_.Core().GetVideoController().GetPatternGen());
}

std::shared_ptr<Interfaces::ILineDelayControl> VideoControlObjectsOf::GetLineDelay() const
{
    return std::make_shared<LineDelayFacade>(camera_.alive, camera_.Core().GetVideoController().GetLineDelay());
}

std::shared_ptr<Interfaces::ISubsamplingModeControl> VideoControlObjectsOf::GetSubsamplingControl() const
{
    return std::make_shared<SubsamplingFacade>(camera_.alive,
                                               camera_.Core().GetVideoController().GetSubsamplingControl());
}

} // namespace VynUSB3::Detail
