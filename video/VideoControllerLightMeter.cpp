/*
 * Exposes the light-meter region of whatever partial-scan mode the camera is in. Every method
 * takes the device lock and works on the descriptor that GetCurrentPartialScanDescriptor returns
 * at that moment, so one getter and a later setter can land on different modes if the mode changes
 * between the calls. HasLightMeterROI is the guard to call before the others: it refreshes the
 * current mode and only then checks the format and the descriptor, while the accessors dereference
 * the descriptor without a check.
 */
#include "video/VideoController.h"

#include "device/IMessenger.h"

namespace CVynUSB3 {

// The feature controller asks for the region of whatever mode is current at
// the time of the call, so a mode switch never leaves it on the old mode's.

bool VideoController::HasLightMeterROI()
{
    auto lock = device_->Lock(true);
    // currentVideoMode_ is refreshed before its format and mode are tested, so the answer follows
    // the camera's present mode and not an older cached one.
    ReadCurrentVideoMode(false);
    if (currentVideoMode_.GetFormat() != VideoMode::kPartialScanFormat)
        return false;
    // A mode with no descriptor gives a null pointer here; the test below answers false for it
    // instead of dereferencing it.
    const PartialScanDescriptor* mode = GetPartialScanDescriptor(currentVideoMode_.GetMode());
    return mode != nullptr && mode->GetLightMeterROIAvailable();
}

// Start and size go to the descriptor as two pairs in a single call under one lock, so the region
// is never left half-updated the way four separate setter calls could leave it.
void VideoController::SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY)
{
    auto lock = device_->Lock(true);
    GetCurrentPartialScanDescriptor()->SetLightMeterROI({startX, startY}, {sizeX, sizeY});
}

void VideoController::SetLightMeterROIStartX(uint16_t value)
{
    auto lock = device_->Lock(true);
    GetCurrentPartialScanDescriptor()->SetLightMeterROIStartX(value);
}

uint16_t VideoController::GetLightMeterROIStartX()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetLightMeterROIStartX();
}

void VideoController::SetLightMeterROIStartY(uint16_t value)
{
    auto lock = device_->Lock(true);
    GetCurrentPartialScanDescriptor()->SetLightMeterROIStartY(value);
}

uint16_t VideoController::GetLightMeterROIStartY()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetLightMeterROIStartY();
}

void VideoController::SetLightMeterROISizeX(uint16_t value)
{
    auto lock = device_->Lock(true);
    GetCurrentPartialScanDescriptor()->SetLightMeterROISizeX(value);
}

uint16_t VideoController::GetLightMeterROISizeX()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetLightMeterROISizeX();
}

void VideoController::SetLightMeterROISizeY(uint16_t value)
{
    auto lock = device_->Lock(true);
    GetCurrentPartialScanDescriptor()->SetLightMeterROISizeY(value);
}

uint16_t VideoController::GetLightMeterROISizeY()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetLightMeterROISizeY();
}

} // namespace CVynUSB3
