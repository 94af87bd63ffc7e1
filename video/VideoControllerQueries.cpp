/*
 * Reads the current partial-scan mode's capabilities and values, and the frame combiner's and
 * chunk data's own settings, each under the device lock. Per-mode values go through Query, which
 * takes the lock, finds the current mode's descriptor and hands it to a one-line lambda.
 * Frame-combiner and chunk-data accessors skip the descriptor and use the frameCombiner_ and
 * chunkData_ members directly, so their answers do not change when the video mode does. Every
 * accessor takes and drops the lock by itself, so an availability check followed by a value read
 * is two separate locked steps.
 */
#include "video/VideoController.h"

#include "controls/Feature.h"
#include "controls/FeatureInquireable.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

// The return type is deduced from the lambda. For example, GetFrameRate's lambda returns float, so
// Query returns that float, copied out while the lock is still held.
template <class Read>
auto VideoController::Query(Read read)
{
    // SetVideoMode takes this same lock, so the descriptor can't be swapped for another mode's
    // between the lookup and the read.
    auto lock = device_->Lock(true);
    // The descriptor is dereferenced without a null check. Callers must already be in a mode that
    // has one, which HasLightMeterROI tests and these readers do not.
    return read(*GetCurrentPartialScanDescriptor());
}

// Availability and value are separate Query calls. A caller that checks GetADCResolutionAvailable
// and then reads GetADCResolution holds the lock for neither call across both, so a mode switch
// between them answers for different modes.
bool VideoController::GetADCResolutionAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetADCResolutionAvailable(); });
}

uint8_t VideoController::GetADCResolution()
{
    return Query([](PartialScanDescriptor& d) { return d.GetADCResolution(); });
}

// The minimum and maximum resolutions belong to the current mode and can differ after
// SetVideoMode.
uint8_t VideoController::GetMaxADCResolution()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxADCResolution(); });
}

uint8_t VideoController::GetMinADCResolution()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinADCResolution(); });
}

// The list is returned by value out of the lambda, so the caller's array doesn't depend on the
// lock or the descriptor afterwards.
Array<uint8_t> VideoController::GetAvailableADCResolutions()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableADCResolutions(); });
}

Array<ColorCoding> VideoController::GetAvailableColorCoding()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableColorCoding(); });
}

bool VideoController::GetIsometricBinning()
{
    return Query([](PartialScanDescriptor& d) { return d.GetIsometricBinning(); });
}

bool VideoController::GetChunkDataAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetChunkDataAvailable(); });
}

bool VideoController::GetEnableChunkData()
{
    return Query([](PartialScanDescriptor& d) { return d.GetEnableChunkData(); });
}

Array<ChunkDataField> VideoController::GetEnabledChunkDataFields()
{
    return Query([](PartialScanDescriptor& d) { return d.GetEnabledChunkDataFields(); });
}

// Frame-rate availability is read per mode. SetFrameRate in the settings file writes to the same
// current descriptor.
bool VideoController::GetFrameRateAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetFrameRateAvailable(); });
}

float VideoController::GetFrameRate()
{
    return Query([](PartialScanDescriptor& d) { return d.GetFrameRate(); });
}

// The saved-settings code sets a stored frame rate back only when it lies between this maximum and
// GetMinFrameRate for the mode.
float VideoController::GetMaxFrameRate()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxFrameRate(); });
}

float VideoController::GetMinFrameRate()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinFrameRate(); });
}

// Binning availability, modes and factors all come from the current mode's descriptor. Horizontal
// and vertical factors are set only when stopped, while mode and properties may be set at any
// time.
bool VideoController::GetBinningAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetBinningAvailable(); });
}

bool VideoController::GetBinningModeAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetBinningModeAvailable(); });
}

Array<BinningMode> VideoController::GetAvailableBinningModes()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableBinningModes(); });
}

BinningMode VideoController::GetBinningMode()
{
    return Query([](PartialScanDescriptor& d) { return d.GetBinningMode(); });
}

uint8_t VideoController::GetHorizontalBinning()
{
    return Query([](PartialScanDescriptor& d) { return d.GetHorizontalBinning(); });
}

uint8_t VideoController::GetVerticalBinning()
{
    return Query([](PartialScanDescriptor& d) { return d.GetVerticalBinning(); });
}

Array<BinningProperty> VideoController::GetAvailableBinningProperties()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableBinningProperties(); });
}

Array<BinningProperty> VideoController::GetEnabledBinningProperties()
{
    return Query([](PartialScanDescriptor& d) { return d.GetEnabledBinningProperties(); });
}

Array<uint8_t> VideoController::GetAvailableVerticalBinnings()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableVerticalBinnings(); });
}

Array<uint8_t> VideoController::GetAvailableHorizontalBinnings()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableHorizontalBinnings(); });
}

// Image size and start are the current mode's values. Their min, max and Unit counterparts below
// come from the same descriptor, read in separate locked calls.
uint16_t VideoController::GetImageSizeX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetImageSizeX(); });
}

uint16_t VideoController::GetImageSizeY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetImageSizeY(); });
}

uint16_t VideoController::GetImageStartX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetImageStartX(); });
}

uint16_t VideoController::GetImageStartY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetImageStartY(); });
}

uint16_t VideoController::GetMaxImageSizeX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxImageSizeX(); });
}

uint16_t VideoController::GetMaxImageSizeY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxImageSizeY(); });
}

uint16_t VideoController::GetMinImageSizeX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinImageSizeX(); });
}

uint16_t VideoController::GetMinImageSizeY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinImageSizeY(); });
}

// The Unit values are read from the descriptor like the rest. Nothing here applies them to the
// size or start setters.
uint16_t VideoController::GetUnitImageStartX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetUnitImageStartX(); });
}

uint16_t VideoController::GetUnitImageStartY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetUnitImageStartY(); });
}

uint16_t VideoController::GetUnitImageSizeX()
{
    return Query([](PartialScanDescriptor& d) { return d.GetUnitImageSizeX(); });
}

uint16_t VideoController::GetUnitImageSizeY()
{
    return Query([](PartialScanDescriptor& d) { return d.GetUnitImageSizeY(); });
}

bool VideoController::GetLinePeriodAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetLinePeriodAvailable(); });
}

// The line period is kept per mode. The saved-settings code restores a kept period only when it
// lies between GetMinLinePeriod and GetMaxLinePeriod.
uint32_t VideoController::GetLinePeriod()
{
    return Query([](PartialScanDescriptor& d) { return d.GetLinePeriod(); });
}

uint32_t VideoController::GetMaxLinePeriod()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxLinePeriod(); });
}

uint32_t VideoController::GetMinLinePeriod()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinLinePeriod(); });
}

// When this is false, GetPacketSize in the settings file answers its fixed default instead of the
// descriptor's value.
bool VideoController::GetPacketSizeAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetPacketSizeAvailable(); });
}

uint16_t VideoController::GetMaxPacketSize()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxPacketSize(); });
}

uint16_t VideoController::GetMinPacketSize()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinPacketSize(); });
}

bool VideoController::GetPreserveRatesAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetPreserveRatesAvailable(); });
}

bool VideoController::GetPreserveRates()
{
    return Query([](PartialScanDescriptor& d) { return d.GetPreserveRates(); });
}

// The combiner size limit is per mode, from the descriptor, while the combiner's availability,
// timeout and flush settings below come from frameCombiner_.
uint16_t VideoController::GetMaxFrameCombinerSize()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxFrameCombinerSize(); });
}

uint16_t VideoController::GetFrameCombinerSize()
{
    return Query([](PartialScanDescriptor& d) { return d.GetFrameCombinerSize(); });
}

bool VideoController::GetDisableOverlapAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDisableOverlapAvailable(); });
}

bool VideoController::GetDisableOverlap()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDisableOverlap(); });
}

bool VideoController::GetShutterFloorAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetShutterFloorAvailable(); });
}

// The shutter floor's range is per mode. Its unit info comes from the first feature inquiry's
// Shutter entry, further down.
uint32_t VideoController::GetMaxShutterFloor()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMaxShutterFloor(); });
}

uint32_t VideoController::GetMinShutterFloor()
{
    return Query([](PartialScanDescriptor& d) { return d.GetMinShutterFloor(); });
}

uint32_t VideoController::GetShutterFloor()
{
    return Query([](PartialScanDescriptor& d) { return d.GetShutterFloor(); });
}

// Exposure mode, polarized output and the second video output are read per mode. Their setters are
// all refused during acquisition.
bool VideoController::GetExposureModeAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetExposureModeAvailable(); });
}

Array<ExposureMode> VideoController::GetAvailableExposureModes()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailableExposureModes(); });
}

ExposureMode VideoController::GetExposureMode()
{
    return Query([](PartialScanDescriptor& d) { return d.GetExposureMode(); });
}

bool VideoController::GetPolarizedOutputAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetPolarizedOutputAvailable(); });
}

Array<PolarizedOutput> VideoController::GetAvailablePolarizedOutputs()
{
    return Query([](PartialScanDescriptor& d) { return d.GetAvailablePolarizedOutputs(); });
}

PolarizedOutput VideoController::GetPolarizedOutput()
{
    return Query([](PartialScanDescriptor& d) { return d.GetPolarizedOutput(); });
}

bool VideoController::GetDualVideoOutputAvailable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDualVideoOutputAvailable(); });
}

bool VideoController::GetDualVideoOutputEnable()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDualVideoOutputEnable(); });
}

PolarizedOutput VideoController::GetDualPolarizedOutput()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDualPolarizedOutput(); });
}

bool VideoController::GetProfilometerMode()
{
    return Query([](PartialScanDescriptor& d) { return d.GetProfilometerMode(); });
}

bool VideoController::GetDequarteredMode()
{
    return Query([](PartialScanDescriptor& d) { return d.GetDequarteredMode(); });
}

// Availability is asked of frameCombiner_ itself, not of the current mode, so it stays the same
// across mode switches.
bool VideoController::GetFrameCombinerAvailable()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetAvailable();
}

uint32_t VideoController::GetMaxFrameCombinerTimeout()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetMaxTimeout();
}

uint32_t VideoController::GetFrameCombinerTimeout()
{
    auto lock = device_->Lock(true);
    // A disabled timeout reads as 0 whatever value is stored, matching the setter's convention
    // that 0 means off.
    return frameCombiner_.GetTimeoutEnabled() ? frameCombiner_.GetTimeout() : 0;
}

void VideoController::SetFrameCombinerTimeout(uint32_t timeout)
{
    auto lock = device_->Lock(true);
    // Zero both disables the timeout and clears the stored value. After
    // SetFrameCombinerTimeout(0), the getter returns 0 and no old value is left behind.
    if (timeout == 0) {
        frameCombiner_.SetTimeoutEnabled(false);
        frameCombiner_.SetTimeout(0);
        return;
    }
    // The value is written before the timeout is enabled, so enabling never briefly runs the
    // previous timeout. For example, SetFrameCombinerTimeout(500) stores 500, enables it, and the
    // getter then returns 500.
    frameCombiner_.SetTimeout(timeout);
    frameCombiner_.SetTimeoutEnabled(true);
}

UnitInfo VideoController::GetFrameCombinerTimeoutUnitInfo()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetTimeoutUnitInfo();
}

bool VideoController::GetFrameCombinerExternalFlushAvailable()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetExternalFlushAvailable();
}

bool VideoController::GetFrameCombinerExternalFlushEnabled()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetExternalFlushEnabled();
}

void VideoController::SetFrameCombinerExternalFlushEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    frameCombiner_.SetExternalFlushEnabled(enabled);
}

// The flush input set later is one of these numbers; this code passes any value straight to
// frameCombiner_ without checking it.
Array<uint8_t> VideoController::GetAvailableFrameCombinerExternalFlushInputs()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetAvailableExternalFlushInputs();
}

void VideoController::SetFrameCombinerExternalFlushInput(uint8_t input)
{
    auto lock = device_->Lock(true);
    frameCombiner_.SetExternalFlushInput(input);
}

uint8_t VideoController::GetFrameCombinerExternalFlushInput()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetExternalFlushInput();
}

bool VideoController::GetFrameCombinerInvertExternalFlushInput()
{
    auto lock = device_->Lock(true);
    return frameCombiner_.GetInvertExternalFlushInput();
}

void VideoController::SetFrameCombinerInvertExternalFlushInput(bool invert)
{
    auto lock = device_->Lock(true);
    frameCombiner_.SetInvertExternalFlushInput(invert);
}

// Flush goes straight to frameCombiner_ under the lock, with no check for acquisition.
void VideoController::FrameCombinerFlush()
{
    auto lock = device_->Lock(true);
    frameCombiner_.Flush();
}

// The timestamp exponent lives in chunkData_, not in a mode's descriptor. Its setter in the
// settings file is still refused while acquiring.
Array<int16_t> VideoController::GetAvailableTimeStampExponents()
{
    auto lock = device_->Lock(true);
    return chunkData_.GetAvailableTimeStampExponents();
}

int16_t VideoController::GetTimeStampExponent()
{
    auto lock = device_->Lock(true);
    return chunkData_.GetTimeStampExponent();
}

bool VideoController::GetTimeStampReadable()
{
    auto lock = device_->Lock(true);
    return chunkData_.GetTimeStampReadable();
}

uint16_t VideoController::GetTimeStamp()
{
    auto lock = device_->Lock(true);
    return chunkData_.GetTimeStamp();
}

// Available fields come from chunkData_, while the enabled fields are read per mode through
// GetEnabledChunkDataFields above.
Array<ChunkDataField> VideoController::GetAvailableChunkDataFields()
{
    auto lock = device_->Lock(true);
    return chunkData_.GetAvailableFields();
}

UnitInfo VideoController::GetShutterFloorUnitInfo()
{
    // With no feature inquiries there is nothing to index, so an InvalidOperationException is
    // thrown. Only the first inquiry is consulted, and this method takes no device lock.
    if (featureInquiries_.Count() == 0)
        throw InvalidOperationException(L"Array bound exceeded.");
    return featureInquiries_[0]->GetFeatureUnitInfo(Feature::Shutter);
}

} // namespace CVynUSB3
