/*
 * Copies the host-side streaming and video-source settings into the FlashFeature record and back
 * again. Each public method takes the device lock before it touches the control. Store fills and
 * writes the record only when the peripheral was found present. Restore first reads the record
 * again and applies it only when the tag is valid, and it checks each orientation id just before
 * that id's setter. Refresh must run first, because the presence flag that Store and Restore test
 * is set by it.
 */
#include "calibration/FlashFeatureHelper.h"

#include "acquisition/VideoSource.h"
#include "core/Exception.h"
#include "device/IMessenger.h"
#include "device/ISOController.h"

namespace CVynUSB3 {

namespace {

// Flip and rotate ids read back must be below this bound. Each field in the record is four bits
// wide, so values up to 15 can arrive.
constexpr uint32_t kFlashOrientationIds = 4;

} // namespace

FlashFeatureHelper::FlashFeatureHelper(IMessenger* device, ISOController* streaming, VideoSource* source)
    : device_(device), streaming_(streaming), source_(source), control_(device)
{
}

void FlashFeatureHelper::Refresh()
{
    auto lock = device_->Lock(true);
    control_.Refresh();
}

void FlashFeatureHelper::Store()
{
    auto lock = device_->Lock(true);
    // Without the peripheral, Store returns quietly rather than raising, so a camera that lacks it
    // is not an error here.
    if (!control_.GetAvailable())
        return;
    control_.SetDisableIdleStates(streaming_->GetDisableIdleStates());
    control_.SetUseBulkEndPoint(streaming_->GetUseBulkEndPoint());
    control_.SetXferPeriods(streaming_->GetXferPeriods());
    control_.SetXferRequests(streaming_->GetXferRequests());
    control_.SetAutoBitmapColorCoding(source_->GetAutoBitmapColorCoding());
    control_.SetBitmapColorCoding(source_->GetBitmapColorCoding().GetId());
    control_.SetFlip(static_cast<uint32_t>(source_->GetFlip()));
    control_.SetRotate(static_cast<uint32_t>(source_->GetRotate()));
    control_.SetImageTimeout(source_->GetImageTimeout());
    control_.WriteRecord();
}

void FlashFeatureHelper::Restore()
{
    auto lock = device_->Lock(true);
    if (!control_.GetAvailable())
        return;
    control_.ReadRecord();
    // A block whose word 0 lacks the valid tag leaves every host setting as it was.
    if (!control_.IsRecordValid())
        return;
    streaming_->SetDisableIdleStates(control_.GetDisableIdleStates());
    streaming_->SetUseBulkEndPoint(control_.GetUseBulkEndPoint());
    streaming_->SetXferPeriods(control_.GetXferPeriods());
    streaming_->SetXferRequests(control_.GetXferRequests());
    source_->SetAutoBitmapColorCoding(control_.GetAutoBitmapColorCoding());
    source_->SetBitmapColorCoding(ColorCoding(control_.GetBitmapColorCoding()));
    // The id is range-checked before the cast to FlipMode. The colour-coding settings above are
    // already applied when this throws.
    if (control_.GetFlip() >= kFlashOrientationIds)
        throw ArgumentException::FromSentence(L"Invalid FlipMode id.");
    source_->SetFlip(static_cast<FlipMode>(control_.GetFlip()));
    if (control_.GetRotate() >= kFlashOrientationIds)
        throw ArgumentException::FromSentence(L"Invalid RotateMode id.");
    source_->SetRotate(static_cast<RotateMode>(control_.GetRotate()));
    source_->SetImageTimeout(control_.GetImageTimeout());
}

} // namespace CVynUSB3
