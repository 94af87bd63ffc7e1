/*
 * Gets and sets the timing, light-meter, exposure, polarization, dual-output and frame-combiner
 * settings of one partial-scan mode. Each setting has an availability test on the mode's feature
 * set. Most getters call Require, which throws when the feature is missing, then a Refresh method,
 * and then return the cached field. Most setters compare with the getter first, so an unchanged
 * value writes nothing; they then check limits or the offered list, write the packed quadlet to
 * block_ and update the cache. Several also mark a value-setting bit and refresh the group of
 * settings that depends on them.
 */
#include "video/PartialScanDescriptor.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "video/ExposureModeControl.h"
#include "video/FrameCombinerControl.h"
#include "video/ModeBlock.h"

#include <algorithm>
#include <bit>

namespace CVynUSB3 {
namespace {

// The limits of a setting whose checks raise the argument error of `Error`.
template <class Error>
void CheckLimits(uint32_t value, uint32_t minimum, uint32_t maximum, const wchar_t* name)
{
    // The maximum is tested before the minimum, and the template argument picks the exception:
    // LinePeriod raises ArgumentException, while PacketSize and ShutterFloor raise
    // ArgumentOutOfRangeException. Example: with limits 100 and 5000, a LinePeriod of 6000 throws
    // "Invalid value 6000: LinePeriod must not exceed 5000.", and 50 throws the lower-limit
    // message.
    if (value > maximum)
        throw Error(name,
                    StringUtils::Format(L"Invalid value %u: %s must not exceed %u.", value, name, maximum).CStr());
    if (value < minimum)
        throw Error(name,
                    StringUtils::Format(L"Invalid value %u: %s cannot be lower than %u.", value, name, minimum).CStr());
}

} // namespace

bool PartialScanDescriptor::GetFrameRateAvailable() const noexcept
{
    return HasFeature(ModeFeature::kFrameRate);
}

float PartialScanDescriptor::GetFrameRate()
{
    Require(ModeFeature::kFrameRate, L"FrameRate unavailable in video mode %d.");
    RefreshFrameRate(false);
    return frameRate_;
}

float PartialScanDescriptor::GetMaxFrameRate()
{
    Require(ModeFeature::kFrameRate, L"FrameRate unavailable in video mode %d.");
    RefreshFrameRate(false);
    return maxFrameRate_;
}

float PartialScanDescriptor::GetMinFrameRate()
{
    Require(ModeFeature::kFrameRate, L"FrameRate unavailable in video mode %d.");
    RefreshFrameRate(false);
    return minFrameRate_;
}

void PartialScanDescriptor::SetFrameRate(float rate)
{
    // GetFrameRate refreshes the cached rate and its limits, so the range check below reads them
    // after that refresh. An exactly equal rate writes nothing.
    if (GetFrameRate() == rate)
        return;
    // Written so that a NaN, which compares false both ways, is refused too.
    if (!(rate >= minFrameRate_ && rate <= maxFrameRate_))
        throw ArgumentOutOfRangeException(L"FrameRate");
    // std::bit_cast puts the float's bits into the quadlet unchanged rather than converting the
    // rate to an integer.
    block_.WriteQuadlet(ModeBlock::kFrameRate, std::bit_cast<uint32_t>(rate));
    frameRate_ = rate;
}

bool PartialScanDescriptor::GetLinePeriodAvailable() const noexcept
{
    return HasFeature(ModeFeature::kLinePeriod);
}

uint32_t PartialScanDescriptor::GetLinePeriod()
{
    Require(ModeFeature::kLinePeriod, L"LinePeriod unavailable in video mode %d.");
    RefreshLinePeriod(false);
    return linePeriod_;
}

uint32_t PartialScanDescriptor::GetMaxLinePeriod()
{
    Require(ModeFeature::kLinePeriod, L"LinePeriod unavailable in video mode %d.");
    RefreshLinePeriod(false);
    return maxLinePeriod_;
}

uint32_t PartialScanDescriptor::GetMinLinePeriod()
{
    Require(ModeFeature::kLinePeriod, L"LinePeriod unavailable in video mode %d.");
    RefreshLinePeriod(false);
    return minLinePeriod_;
}

void PartialScanDescriptor::SetLinePeriod(uint32_t period)
{
    if (GetLinePeriod() == period)
        return;
    // The limits come from the cache that GetLinePeriod has just refreshed.
    CheckLimits<ArgumentException>(period, minLinePeriod_, maxLinePeriod_, L"LinePeriod");
    block_.WriteQuadlet(ModeBlock::kLinePeriod, period);
    linePeriod_ = period;
}

bool PartialScanDescriptor::GetPacketSizeAvailable() const noexcept
{
    return HasFeature(ModeFeature::kPacketSize);
}

uint16_t PartialScanDescriptor::GetPacketSize()
{
    Require(ModeFeature::kPacketSize, L"PacketSize unavailable in video mode %d.");
    RefreshPacketSize(false);
    return packetSize_;
}

uint16_t PartialScanDescriptor::GetMaxPacketSize()
{
    Require(ModeFeature::kPacketSize, L"PacketSize unavailable in video mode %d.");
    RefreshPacketSize(false);
    return maxPacketSize_;
}

uint16_t PartialScanDescriptor::GetMinPacketSize()
{
    Require(ModeFeature::kPacketSize, L"PacketSize unavailable in video mode %d.");
    RefreshPacketSize(false);
    return minPacketSize_;
}

void PartialScanDescriptor::SetPacketSize(uint32_t size)
{
    ChangeGuard guard(*this);
    if (GetPacketSize() == size)
        return;
    // The check runs on the full 32-bit value, before Track narrows it to uint16_t.
    CheckLimits<ArgumentOutOfRangeException>(size, minPacketSize_, maxPacketSize_, L"PacketSize");
    // The packet size sits in the upper 16 bits of its quadlet.
    block_.WriteQuadlet(ModeBlock::kPacketSize, size << 16);
    Track(packetSize_, static_cast<uint16_t>(size));
    WriteValueSettingBit28();
    // A packet-size change refreshes timing, which is why FromXml restores PreserveRates before it
    // and the frame rate after it.
    RefreshTiming(true);
}

bool PartialScanDescriptor::GetPreserveRatesAvailable() const noexcept
{
    return HasFeature(ModeFeature::kPreserveRates);
}

bool PartialScanDescriptor::GetPreserveRates()
{
    Require(ModeFeature::kPreserveRates, L"PreserveRates unavailable in video mode %d.");
    return TestModeFlag(ModeBlock::kPreserveRates, false);
}

void PartialScanDescriptor::SetPreserveRates(bool on)
{
    Require(ModeFeature::kPreserveRates, L"PreserveRates unavailable in video mode %d.");
    // A false result from the flag helper ends the call before the setting bit is written or
    // timing is refreshed.
    if (!SetModeFlag(ModeBlock::kPreserveRates, on, true))
        return;
    WriteValueSettingBit28();
    RefreshTimingGroup(true);
}

bool PartialScanDescriptor::GetDisableOverlapAvailable() const noexcept
{
    return HasFeature(ModeFeature::kDisableOverlap);
}

bool PartialScanDescriptor::GetDisableOverlap()
{
    Require(ModeFeature::kDisableOverlap, L"DisableOverlap unavailable in video mode %d.");
    return TestModeFlag(ModeBlock::kDisableOverlap, false);
}

void PartialScanDescriptor::SetDisableOverlap(bool on)
{
    ChangeGuard guard(*this);
    Require(ModeFeature::kDisableOverlap, L"DisableOverlap unavailable in video mode %d.");
    if (!SetModeFlag(ModeBlock::kDisableOverlap, on, true))
        return;
    WriteValueSettingBit28();
    RefreshTimingGroup(true);
}

bool PartialScanDescriptor::GetShutterFloorAvailable() const noexcept
{
    return HasFeature(ModeFeature::kShutterFloor);
}

uint32_t PartialScanDescriptor::GetShutterFloor()
{
    Require(ModeFeature::kShutterFloor, L"ShutterFloor unavailable in video mode %d.");
    RefreshShutterFloor(false);
    return shutterFloor_;
}

uint32_t PartialScanDescriptor::GetMaxShutterFloor()
{
    RefreshShutterFloor(false);
    return maxShutterFloor_;
}

uint32_t PartialScanDescriptor::GetMinShutterFloor()
{
    RefreshShutterFloor(false);
    return minShutterFloor_;
}

void PartialScanDescriptor::SetShutterFloor(uint32_t value)
{
    ChangeGuard guard(*this);
    if (GetShutterFloor() == value)
        return;
    CheckLimits<ArgumentOutOfRangeException>(value, minShutterFloor_, maxShutterFloor_, L"ShutterFloor");
    // The floor goes into the upper 16 bits of its quadlet.
    block_.WriteQuadlet(ModeBlock::kShutterFloor, value << 16);
    shutterFloor_ = value;
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

bool PartialScanDescriptor::GetLightMeterROIAvailable() const noexcept
{
    return HasFeature(ModeFeature::kLightMeterROI);
}

ImagePair PartialScanDescriptor::GetLightMeterROIStart()
{
    Require(ModeFeature::kLightMeterROI, L"LightMeter unavailable in video mode %d.");
    RefreshLightMeterROI(false);
    return lightMeterStart_;
}

ImagePair PartialScanDescriptor::GetLightMeterROISize()
{
    Require(ModeFeature::kLightMeterROI, L"LightMeter unavailable in video mode %d.");
    RefreshLightMeterROI(false);
    return lightMeterSize_;
}

void PartialScanDescriptor::WriteLightMeterROI(ImagePair start, ImagePair size, bool writeStart, bool writeSize)
{
    // The whole rectangle is validated even when only the start or only the size is written, so a
    // start is checked against the size it will sit beside. writeStart and writeSize choose which
    // quadlets and cached halves change.
    ValidateLightMeterROI(start, size);
    if (writeStart) {
        block_.WriteQuadlet(ModeBlock::kLightMeterStart, ModeBlock::Pack(start.x, start.y));
        lightMeterStart_ = start;
    }
    if (writeSize) {
        block_.WriteQuadlet(ModeBlock::kLightMeterSize, ModeBlock::Pack(size.x, size.y));
        lightMeterSize_ = size;
    }
    // Light-meter writes use WriteValueSettingBit29, unlike the bit-30 writes of image settings
    // and the bit-28 writes of timing settings.
    WriteValueSettingBit29();
}

void PartialScanDescriptor::SetLightMeterROI(ImagePair start, ImagePair size)
{
    // The && stops after the start when the starts differ. Both parts must match for the call to
    // be skipped.
    if (GetLightMeterROIStart() == start && GetLightMeterROISize() == size)
        return;
    WriteLightMeterROI(start, size, true, true);
}

void PartialScanDescriptor::SetLightMeterROIStartX(uint16_t value)
{
    const ImagePair start = GetLightMeterROIStart();
    if (start.x == value)
        return;
    // Example: with start {32, 32} and size {128, 64}, a StartX of 64 validates {64, 32} with
    // {128, 64} and writes only the start quadlet. The size comes from lightMeterSize_, which
    // GetLightMeterROIStart has refreshed.
    WriteLightMeterROI({value, start.y}, lightMeterSize_, true, false);
}

void PartialScanDescriptor::SetLightMeterROIStartY(uint16_t value)
{
    const ImagePair start = GetLightMeterROIStart();
    if (start.y == value)
        return;
    WriteLightMeterROI({start.x, value}, lightMeterSize_, true, false);
}

void PartialScanDescriptor::SetLightMeterROISizeX(uint16_t value)
{
    const ImagePair size = GetLightMeterROISize();
    if (size.x == value)
        return;
    // The start comes from lightMeterStart_, which GetLightMeterROISize above has refreshed.
    WriteLightMeterROI(lightMeterStart_, {value, size.y}, false, true);
}

void PartialScanDescriptor::SetLightMeterROISizeY(uint16_t value)
{
    const ImagePair size = GetLightMeterROISize();
    if (size.y == value)
        return;
    WriteLightMeterROI(lightMeterStart_, {size.x, value}, false, true);
}

bool PartialScanDescriptor::GetExposureModeAvailable()
{
    // Needs both the mode feature and the exposure control's own availability, whereas the getters
    // below check only the mode feature.
    return HasFeature(ModeFeature::kExposureMode) && exposureMode_->GetAvailable();
}

Array<ExposureMode> PartialScanDescriptor::GetAvailableExposureModes()
{
    Require(ModeFeature::kExposureMode, L"ExposureMode unavailable in video mode %d.");
    return exposureMode_->GetAvailableModes();
}

ExposureMode PartialScanDescriptor::GetExposureMode()
{
    Require(ModeFeature::kExposureMode, L"ExposureMode unavailable in video mode %d.");
    RefreshExposureMode(false);
    // The mode id is bits 16 to 23 of the word, and an id at or above kExposureModeCount throws.
    const uint32_t id = (exposureWord_ >> 16) & 0xFFu;
    if (id >= kExposureModeCount)
        throw ArgumentException::FromSentence(L"Invalid ExposureMode id.");
    return static_cast<ExposureMode>(id);
}

void PartialScanDescriptor::SetExposureMode(ExposureMode mode)
{
    ChangeGuard guard(*this);
    if (GetExposureMode() == mode)
        return;
    // Not checked against the control's list: the camera decides.
    const uint32_t word = static_cast<uint32_t>(mode) << 16;
    // The whole quadlet is replaced, so every bit outside 16 to 23 becomes 0 in both the block and
    // exposureWord_.
    block_.WriteQuadlet(ModeBlock::kExposureMode, word);
    exposureWord_ = word;
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

bool PartialScanDescriptor::GetPolarizedOutputAvailable() const noexcept
{
    return HasFeature(ModeFeature::kPolarizedOutput);
}

Array<PolarizedOutput> PartialScanDescriptor::GetAvailablePolarizedOutputs()
{
    Require(ModeFeature::kPolarizedOutput, L"PolarizedOutput unavailable in video mode %d.");
    return polarizedOutputs_;
}

PolarizedOutput PartialScanDescriptor::GetPolarizedOutput()
{
    Require(ModeFeature::kPolarizedOutput, L"PolarizedOutput unavailable in video mode %d.");
    RefreshPolarizedOutput(false);
    return static_cast<PolarizedOutput>(polarizedOutput_);
}

void PartialScanDescriptor::CheckPolarizedOutputOffered(PolarizedOutput output) const
{
    // The primary and dual outputs are both checked against the single list polarizedOutputs_.
    if (!Contains(polarizedOutputs_, output))
        throw ArgumentException::FromSentence(StringUtils::Format(L"PolarizedOut %s unavailable in video mode %d.",
                                                                  PolarizedOutputText(output), mode_)
                                                  .CStr());
}

void PartialScanDescriptor::SetPolarizedOutput(PolarizedOutput output)
{
    ChangeGuard guard(*this);
    if (GetPolarizedOutput() == output)
        return;
    CheckPolarizedOutputOffered(output);
    // The output id fills the top byte of its quadlet, and no other group is refreshed.
    block_.WriteQuadlet(ModeBlock::kPolarizedOutput, static_cast<uint32_t>(output) << 24);
    Track(polarizedOutput_, static_cast<uint32_t>(output));
}

bool PartialScanDescriptor::GetDualVideoOutputAvailable() const noexcept
{
    return HasFeature(ModeFeature::kDualVideoOutput);
}

bool PartialScanDescriptor::GetDualVideoOutputEnable()
{
    Require(ModeFeature::kDualVideoOutput, L"DualVideoOutputEnable unavailable in video mode %d.");
    return TestModeFlag(ModeBlock::kDualVideoOutputEnable, false);
}

void PartialScanDescriptor::SetDualVideoOutputEnable(bool on)
{
    ChangeGuard guard(*this);
    Require(ModeFeature::kDualVideoOutput, L"DualVideoOutputEnable unavailable in video mode %d.");
    if (!SetModeFlag(ModeBlock::kDualVideoOutputEnable, on, true))
        return;
    WriteValueSettingBit30();
    RefreshDualVideoOutputGroup(true);
}

PolarizedOutput PartialScanDescriptor::GetDualPolarizedOutput()
{
    Require(ModeFeature::kPolarizedOutput, L"PolarizedOutput unavailable in video mode %d.");
    // Both features are required, so dual output alone is not enough to read the second polarized
    // output.
    Require(ModeFeature::kDualVideoOutput, L"DualPolarizedOutput unavailable in video mode %d.");
    RefreshDualPolarizedOutput(false);
    return static_cast<PolarizedOutput>(secondPolarizedOutput_);
}

void PartialScanDescriptor::SetDualPolarizedOutput(PolarizedOutput output)
{
    ChangeGuard guard(*this);
    if (GetDualPolarizedOutput() == output)
        return;
    CheckPolarizedOutputOffered(output);
    block_.WriteQuadlet(ModeBlock::kSecondPolarizedOutput, static_cast<uint32_t>(output) << 24);
    Track(secondPolarizedOutput_, static_cast<uint32_t>(output));
}

bool PartialScanDescriptor::GetFrameCombinerAvailable()
{
    return HasFeature(ModeFeature::kFrameCombiner) && frameCombiner_->GetAvailable();
}

uint16_t PartialScanDescriptor::GetMaxFrameCombinerSize()
{
    // Without the combiner the limit is 1, one frame per image.
    return GetFrameCombinerAvailable() ? frameCombiner_->GetMaxSize() : 1;
}

uint16_t PartialScanDescriptor::GetFrameCombinerSize()
{
    // Returns 1 when the combiner is unavailable, without refreshing.
    if (!GetFrameCombinerAvailable())
        return 1;
    RefreshFrameCombinerSize(false);
    return static_cast<uint16_t>(frameCombinerSize_);
}

void PartialScanDescriptor::SetFrameCombinerSize(uint16_t size)
{
    ChangeGuard guard(*this);
    if (GetFrameCombinerSize() == size)
        return;
    // When the combiner is unavailable, the getter returns 1 and the maximum is 1. A size of 1
    // then returns early, 0 is refused here and anything larger is refused below, so every call
    // either does nothing or throws.
    if (size == 0)
        throw ArgumentOutOfRangeException(
            L"FrameCombinerSize",
            StringUtils::Format(L"Invalid value %d: FrameCombinerSize must not be lower than 1.", 0).CStr());
    const uint16_t maximum = GetMaxFrameCombinerSize();
    if (size > maximum)
        throw ArgumentOutOfRangeException(
            L"FrameCombinerSize",
            StringUtils::Format(L"Invalid value %d: FrameCombinerSize cannot exceed %d for video mode %d.", size,
                                maximum, mode_)
                .CStr());
    // Unlike the other shifted quadlets, the size is written unshifted in the low bits.
    block_.WriteQuadlet(ModeBlock::kFrameCombinerSize, size);
    Track(frameCombinerSize_, static_cast<uint32_t>(size));
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

bool PartialScanDescriptor::GetProfilometerMode() const noexcept
{
    // Profilometer mode makes GetImageGeometryInfo report a height of 1 per frame before the
    // combiner multiplies it.
    return HasFeature(ModeFeature::kProfilometerMode);
}

bool PartialScanDescriptor::GetDequarteredMode() const noexcept
{
    return HasFeature(ModeFeature::kDequarteredMode);
}

} // namespace CVynUSB3
