/*
 * Refreshes the cached state of a partial-scan mode descriptor from the camera's mode register
 * block, with one Refresh method per register or register group. Each method first checks that its
 * feature is available and that MustRead(force) allows a read. It then reads quadlets through
 * block_, splits packed 32-bit words into high and low 16-bit halves, and stores them, passing
 * some through Track. Group methods chain these reads in a fixed order, so values the camera
 * recomputes after a change (the timing and then the shutter floor) are read last.
 * RefreshSequencerManaged re-reads, with force set, only the groups that IsSequencerManaged
 * reports.
 */
#include "video/PartialScanDescriptor.h"

#include "controls/Control.h"
#include "controls/ControlInquiry.h"
#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "core/Exception.h"
#include "video/ModeBlock.h"

#include <bit>
#include <initializer_list>

namespace CVynUSB3 {
namespace {

// Upper 16 bits of a packed register word: 0x00200010 gives 0x0020.
constexpr uint16_t High(uint32_t word) noexcept
{
    return static_cast<uint16_t>(word >> 16);
}

// Lower 16 bits, since the cast drops the upper half: 0x00200010 gives 0x0010.
constexpr uint16_t Low(uint32_t word) noexcept
{
    return static_cast<uint16_t>(word);
}

// The features whose ranges follow the frame period.
constexpr std::initializer_list<Feature> kTimedFeatures{Feature::Shutter, Feature::AutoExposureLimit};

} // namespace

void PartialScanDescriptor::RefreshColorCoding(bool force)
{
    if (!MustRead(force))
        return;
    // The id sits in bits 31..24, so a word of 0x05000000 yields id 5; an id at or beyond
    // ColorCoding::kIdCount throws before anything is stored.
    const uint32_t id = block_.ReadQuadlet(ModeBlock::kColorCoding) >> 24;
    if (id >= ColorCoding::kIdCount)
        throw ArgumentException::FromSentence(L"Invalid ColorCoding id.");
    Track(colorCoding_, id);
}

void PartialScanDescriptor::RefreshADCResolution(bool force)
{
    if (!GetADCResolutionAvailable() || !MustRead(force))
        return;
    // Shifting by 16 and casting to uint8_t keeps bits 23..16, so 0x000C0000 yields 12.
    Track(adcResolution_, static_cast<uint8_t>(block_.ReadQuadlet(ModeBlock::kADCResolution) >> 16));
}

void PartialScanDescriptor::RefreshImageGeometry(bool force)
{
    if (!MustRead(force))
        return;
    // Every register is read before any field of geometry_ is written, so a read that throws
    // (other than the minimum size) leaves geometry_ as it was.
    const uint32_t unitSize = block_.ReadQuadlet(ModeBlock::kUnitSize);
    const uint32_t maxSize = block_.ReadQuadlet(ModeBlock::kMaxSize);
    const uint32_t unitPosition = block_.ReadQuadlet(ModeBlock::kUnitPosition);
    uint32_t minSize = 0;
    try {
        // A failed transfer here leaves minSize at 0, which the branch below turns into the unit
        // sizes.
        minSize = block_.ReadQuadlet(ModeBlock::kMinSize);
    } catch (const XFerException&) {
        // Older cameras lack the register: the unit sizes are the minimum.
    }
    const uint32_t size = block_.ReadQuadlet(ModeBlock::kSize);
    const uint32_t position = block_.ReadQuadlet(ModeBlock::kPosition);

    // A unit of 0 would make every multiple check divide by zero: 1 stands in.
    geometry_.unitImageSizeX = High(unitSize) == 0 ? 1 : High(unitSize);
    geometry_.unitImageSizeY = Low(unitSize) == 0 ? 1 : Low(unitSize);
    geometry_.maxImageSizeX = High(maxSize);
    geometry_.maxImageSizeY = Low(maxSize);
    // A zero unit position falls back to the unit size of the same axis, which the two lines above
    // have already made non-zero.
    geometry_.unitImageStartX = High(unitPosition) == 0 ? geometry_.unitImageSizeX : High(unitPosition);
    geometry_.unitImageStartY = Low(unitPosition) == 0 ? geometry_.unitImageSizeY : Low(unitPosition);
    // If either half is 0, both axes take the unit sizes: minSize 0x00400000 gives minimum X equal
    // to the unit X, not 64.
    if (High(minSize) == 0 || Low(minSize) == 0) {
        geometry_.minImageSizeX = geometry_.unitImageSizeX;
        geometry_.minImageSizeY = geometry_.unitImageSizeY;
    } else {
        geometry_.minImageSizeX = High(minSize);
        geometry_.minImageSizeY = Low(minSize);
    }
    // Only the current size and position go through Track; the unit, maximum and minimum values
    // are plain assignments.
    Track(geometry_.imageSizeX, High(size));
    Track(geometry_.imageSizeY, Low(size));
    Track(geometry_.imageStartX, High(position));
    Track(geometry_.imageStartY, Low(position));
}

void PartialScanDescriptor::RefreshPacketSize(bool force)
{
    if (!GetPacketSizeAvailable() || !MustRead(force))
        return;
    const uint32_t limits = block_.ReadQuadlet(ModeBlock::kPacketSizeLimits);
    // The minimum is in the high half and the maximum in the low half; the packet size is the high
    // half of its own register.
    minPacketSize_ = High(limits);
    maxPacketSize_ = Low(limits);
    Track(packetSize_, High(block_.ReadQuadlet(ModeBlock::kPacketSize)));
}

void PartialScanDescriptor::RefreshFrameRate(bool force)
{
    if (!GetFrameRateAvailable() || !MustRead(force))
        return;
    const uint32_t limits = block_.ReadQuadlet(ModeBlock::kFrameRateLimits);
    // The limits are integers divided by frameRateScale_; with a scale of 100, a high half of 150
    // gives 1.5. The current rate instead holds raw float bits, reinterpreted by bit_cast.
    minFrameRate_ = static_cast<float>(High(limits)) / static_cast<float>(frameRateScale_);
    maxFrameRate_ = static_cast<float>(Low(limits)) / static_cast<float>(frameRateScale_);
    frameRate_ = std::bit_cast<float>(block_.ReadQuadlet(ModeBlock::kFrameRate));
}

void PartialScanDescriptor::RefreshLinePeriod(bool force)
{
    if (!GetLinePeriodAvailable() || !MustRead(force))
        return;
    // The line-period limits and value are whole quadlets, not packed halves.
    minLinePeriod_ = block_.ReadQuadlet(ModeBlock::kLinePeriodMin);
    maxLinePeriod_ = block_.ReadQuadlet(ModeBlock::kLinePeriodMax);
    linePeriod_ = block_.ReadQuadlet(ModeBlock::kLinePeriod);
}

void PartialScanDescriptor::RefreshLightMeterROI(bool force)
{
    if (!GetLightMeterROIAvailable() || !MustRead(force))
        return;
    const uint32_t start = block_.ReadQuadlet(ModeBlock::kLightMeterStart);
    const uint32_t size = block_.ReadQuadlet(ModeBlock::kLightMeterSize);
    // In each pair, the first member comes from the high half and the second from the low half.
    lightMeterStart_ = {High(start), Low(start)};
    lightMeterSize_ = {High(size), Low(size)};
}

void PartialScanDescriptor::RefreshBinning(bool force)
{
    if (!GetBinningAvailable() || !MustRead(force))
        return;
    Track(binningWord_, block_.ReadQuadlet(ModeBlock::kBinning));
}

void PartialScanDescriptor::RefreshFrameCombinerSize(bool force)
{
    // frameCombinerSize_ reads as 1 whenever the feature is absent, even when force is false.
    if (!GetFrameCombinerAvailable()) {
        frameCombinerSize_ = 1;
        return;
    }
    if (MustRead(force))
        Track(frameCombinerSize_, block_.ReadQuadlet(ModeBlock::kFrameCombinerSize));
}

void PartialScanDescriptor::RefreshShutterFloor(bool force)
{
    if (!GetShutterFloorAvailable() || !MustRead(force))
        return;
    // The floor is the high half of its register, and its limits are a packed minimum/maximum
    // pair.
    shutterFloor_ = High(block_.ReadQuadlet(ModeBlock::kShutterFloor));
    const uint32_t limits = block_.ReadQuadlet(ModeBlock::kShutterFloorLimits);
    minShutterFloor_ = High(limits);
    maxShutterFloor_ = Low(limits);
}

void PartialScanDescriptor::RefreshExposureMode(bool force)
{
    if (!GetExposureModeAvailable() || !MustRead(force))
        return;
    exposureWord_ = block_.ReadQuadlet(ModeBlock::kExposureMode);
}

void PartialScanDescriptor::RefreshModeFlags(bool force)
{
    if (!GetDisableOverlapAvailable() || !MustRead(force))
        return;
    // RefreshModeFlagsAndChunkMask writes the same modeFlags_, but it is gated by chunk-data
    // availability instead of DisableOverlap.
    modeFlags_ = block_.ReadQuadlet(ModeBlock::kModeFlags);
}

void PartialScanDescriptor::RefreshModeFlagsAndChunkMask(bool force)
{
    if (!GetChunkDataAvailable() || !MustRead(force))
        return;
    modeFlags_ = block_.ReadQuadlet(ModeBlock::kModeFlags);
    const Array<uint32_t> mask = block_.ReadBlock<uint32_t>(ModeBlock::kChunkMask, 2, false);
    // The second quadlet is the upper 32 bits: a mask of {0x1, 0x2} gives 0x0000000200000001.
    chunkMask_ = (static_cast<uint64_t>(mask[1]) << 32) | mask[0];
}

void PartialScanDescriptor::RefreshPolarizedOutput(bool force)
{
    if (!GetPolarizedOutputAvailable() || !MustRead(force))
        return;
    // This uses the same bits 31..24 id scheme as the color coding; ids of kPolarizedOutputCount
    // (14) or more throw.
    const uint32_t id = block_.ReadQuadlet(ModeBlock::kPolarizedOutput) >> 24;
    if (id >= kPolarizedOutputCount)
        throw ArgumentException::FromSentence(L"Invalid PolarizedOutput id.");
    polarizedOutput_ = id;
}

void PartialScanDescriptor::RefreshDualPolarizedOutput(bool force)
{
    // The second output is read only when both polarised output and dual video output are
    // available.
    if (!GetPolarizedOutputAvailable() || !GetDualVideoOutputAvailable() || !MustRead(force))
        return;
    const uint32_t id = block_.ReadQuadlet(ModeBlock::kSecondPolarizedOutput) >> 24;
    if (id >= kPolarizedOutputCount)
        throw ArgumentException::FromSentence(L"Invalid PolarizedOutput id.");
    secondPolarizedOutput_ = id;
}

void PartialScanDescriptor::RefreshTiming(bool force)
{
    RefreshFrameRate(force);
    RefreshLinePeriod(force);
    // The floor's maximum is the frame period: the camera lowers it, and
    // clamps the floor, whenever the timing moves.
    RefreshShutterFloor(force);
    // The Shutter and AutoExposureLimit inquiries are refreshed from the device in every
    // registered inquirer, whatever force is.
    for (FeatureInquireable* inquiry : featureInquiries_)
        for (Feature feature : kTimedFeatures)
            inquiry->GetInquiry(static_cast<uint32_t>(feature))->RefreshFromDevice();
    for (FeatureController* controller : featureControllers_)
        for (Feature feature : kTimedFeatures) {
            const SharedPtr<Control> control = controller->GetControl(static_cast<uint32_t>(feature));
            // Only controls that report themselves present are refreshed.
            if (control->IsPresent())
                control->Refresh();
        }
}

// DisableOverlap changes the frame period, and with it everything that
// follows the period, as a packet size does.
void PartialScanDescriptor::RefreshTimingGroup(bool force)
{
    RefreshTiming(force);
}

void PartialScanDescriptor::RefreshPacketGroup(bool force)
{
    RefreshPacketSize(force);
    // Packet size is read before the timing, so the frame rate, line period and floor reflect the
    // new packet size.
    RefreshTiming(force);
}

// The packet group ends with the floor the camera recomputed from the new
// timing, so reading it first would only be overwritten.
void PartialScanDescriptor::RefreshShutterFloorGroup(bool force)
{
    RefreshPacketGroup(force);
}

void PartialScanDescriptor::RefreshGeometryGroup(bool force)
{
    // Geometry is read first, then the packet group and the light-meter ROI.
    RefreshImageGeometry(force);
    RefreshPacketGroup(force);
    RefreshLightMeterROI(force);
}

void PartialScanDescriptor::RefreshDualVideoOutputGroup(bool force)
{
    RefreshPacketGroup(force);
}

void PartialScanDescriptor::RefreshAll(bool force)
{
    // Reads each single group once, with the shutter floor before the frame rate and line period,
    // unlike RefreshTiming. modeFlags_ may be read twice, by the chunk-mask step and the
    // mode-flags step.
    RefreshLightMeterROI(force);
    RefreshADCResolution(force);
    RefreshBinning(force);
    RefreshShutterFloor(force);
    RefreshImageGeometry(force);
    RefreshColorCoding(force);
    RefreshFrameCombinerSize(force);
    RefreshModeFlagsAndChunkMask(force);
    RefreshPacketSize(force);
    RefreshExposureMode(force);
    RefreshModeFlags(force);
    RefreshFrameRate(force);
    RefreshLinePeriod(force);
    RefreshPolarizedOutput(force);
    RefreshDualPolarizedOutput(force);
}

// Passes force as true for each group that IsSequencerManaged reports, whatever the caller would
// otherwise choose.
void PartialScanDescriptor::RefreshSequencerManaged()
{
    if (IsSequencerManaged(ModeBlock::kSequencedGeometry))
        RefreshImageGeometry(true);
    if (IsSequencerManaged(ModeBlock::kSequencedFrameRate))
        RefreshFrameRate(true);
    if (IsSequencerManaged(ModeBlock::kSequencedLinePeriod))
        RefreshLinePeriod(true);
}

} // namespace CVynUSB3
