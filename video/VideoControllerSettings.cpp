/*
 * Changes the camera's video settings. Most setters go through ChangeStopped, which refuses the
 * change while acquiring and otherwise applies it to the current mode's descriptor. ChangeAnyTime
 * skips that check for the few settings allowed mid-stream. SetVideoMode is the one path that
 * switches modes: it writes the camera's format and mode registers, updates the cached mode, has
 * the new descriptor recompute its timing, and only then notifies listeners. The peripheral
 * controls are handed out by reference for callers to drive directly.
 */
#include "video/VideoController.h"
#include "video/VideoModeRegisters.h"

#include "controls/FeatureInquireable.h"
#include "controls/ISequencerGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "video/IVideoHead.h"

namespace CVynUSB3 {
namespace {

// Written to the CurrentFormat register only when SetVideoMode enters partial scan from another
// format.
constexpr uint32_t kPartialScanFormatWord = 0xE0000000;
// The packet size GetPacketSize reports outside partial scan, or when the current mode has no
// packet-size setting.
constexpr uint32_t kDefaultPacketSize = 16;
// Sequencer word bit of a frame rate the sequencer manages.
constexpr uint32_t kSequencerFrameRate = 0x8000;

} // namespace

// The acquisition check comes before the descriptor lookup, so a refused change touches nothing.
// settingName is handed to CheckNotAcquiring as the name of the setting being changed.
template <class Change>
void VideoController::ChangeStopped(const wchar_t* settingName, Change change)
{
    auto lock = device_->Lock(true);
    CheckNotAcquiring(settingName);
    change(*GetCurrentPartialScanDescriptor());
}

// Used only for line period, frame rate, binning mode and binning properties, the settings this
// file lets change during acquisition.
template <class Change>
void VideoController::ChangeAnyTime(Change change)
{
    auto lock = device_->Lock(true);
    change(*GetCurrentPartialScanDescriptor());
}

void VideoController::OnOpened(bool initialize)
{
    // An acquisition of this connection that the camera's going away cut
    // short left the camera streaming: that bit is no other's to refuse.
    SwitchOffStreamingLeftOn();
    // Initialize runs after the leftover streaming is switched off. The initialize flag only
    // decides whether the heads' bitmap color coding is reset afterwards.
    Initialize();
    if (initialize)
        ResetHeadsBitmapColorCoding();
}

void VideoController::SetFeatureTableVersion(uint16_t version)
{
    // Takes no device lock and forwards the same version to every inquiry in turn.
    for (FeatureInquireable* inquiry : featureInquiries_)
        inquiry->SetFeatureTableVersion(version);
}

void VideoController::ResetHeadsBitmapColorCoding()
{
    for (IVideoHead* head : heads_)
        head->ResetBitmapColorCoding();
}

ImageGeometryInfo VideoController::GetImageGeometryInfo()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetImageGeometryInfo();
}

void VideoController::SetVideoMode(uint8_t mode)
{
    auto lock = device_->Lock(true);
    CheckNotAcquiring(L"VideoMode");
    // The early return and the format write below both depend on the freshly read format and mode,
    // not the cached ones.
    ReadCurrentVideoMode(false);
    const bool partialScan = currentVideoMode_.GetFormat() == VideoMode::kPartialScanFormat;
    // Asking for the mode already current returns without register writes, descriptor refresh or
    // NotifyFormatChanged.
    if (partialScan && currentVideoMode_.GetMode() == mode)
        return;
    // The availability check throws before any register is written, so a refused mode leaves the
    // camera as it was.
    if (!IsVideoModeAvailable(mode))
        throw ArgumentException(L"VideoMode", StringUtils::Format(L"Unsupported video mode: %d.", mode).CStr());
    // The format word goes out first and only when the camera was not already in partial scan, so
    // the mode write that follows lands in that format.
    if (!partialScan)
        device_->WriteQuadlet(VideoModeRegister::CurrentFormat, kPartialScanFormatWord);
    // The mode sits in the top three bits of the word. For example, mode 3 becomes 0x60000000.
    device_->WriteQuadlet(VideoModeRegister::CurrentMode, static_cast<uint32_t>(mode) << 29);
    // The cache is updated only after both writes succeed, so a failed write leaves it describing
    // the old mode.
    SetCurrentVideoMode(mode, VideoMode::kPartialScanFormat);
    // At the command the camera recomputes the new mode's timing (rates,
    // line period, packet size, shutter floor, the Shutter's range), which
    // its cached copy last saw when the mode was left.
    descriptors_[mode]->WriteValueSettingBit28();
    descriptors_[mode]->RefreshPacketGroup(true);
    // Listeners are told last, after the new descriptor has refreshed its packet group.
    NotifyFormatChanged();
}

uint8_t VideoController::GetVideoMode()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetMode();
}

ColorCoding VideoController::GetColorCoding()
{
    auto lock = device_->Lock(true);
    // The coding comes from the refreshed cached mode, not from the descriptor.
    ReadCurrentVideoMode(false);
    return currentVideoMode_.GetColorCoding();
}

void VideoController::SetColorCoding(ColorCoding coding)
{
    ChangeStopped(L"ColorCoding", [&](PartialScanDescriptor& d) { d.SetColorCoding(coding); });
    // Runs only if ChangeStopped did not throw, and rebuilds the cached mode with the new coding
    // so it matches the descriptor.
    currentVideoMode_ = VideoMode(VideoMode::kPartialScanFormat, currentVideoMode_.GetMode(), coding);
}

uint32_t VideoController::GetPacketSize()
{
    auto lock = device_->Lock(true);
    ReadCurrentVideoMode(false);
    // For example, a camera outside partial scan reports 16. So does a partial-scan mode whose
    // packet size is unavailable. Only otherwise is the descriptor's own value returned.
    if (currentVideoMode_.GetFormat() != VideoMode::kPartialScanFormat)
        return kDefaultPacketSize;
    PartialScanDescriptor* descriptor = GetCurrentPartialScanDescriptor();
    return descriptor->GetPacketSizeAvailable() ? descriptor->GetPacketSize() : kDefaultPacketSize;
}

LineDelayControl& VideoController::GetLineDelay()
{
    // The reference outlives this lock: callers work on lineDelay_ itself after the lock is
    // released. The same holds for the two accessors below.
    auto lock = device_->Lock(false);
    return lineDelay_;
}

PatternGenControl& VideoController::GetPatternGen()
{
    auto lock = device_->Lock(false);
    return patternGen_;
}

SubsamplingModeControl& VideoController::GetSubsamplingControl()
{
    auto lock = device_->Lock(false);
    return subsampling_;
}

ImagePair VideoController::GetImageSize()
{
    auto lock = device_->Lock(true);
    return GetCurrentPartialScanDescriptor()->GetImageSize();
}

void VideoController::SetADCResolution(uint8_t bits)
{
    ChangeStopped(L"ADCResolution", [&](PartialScanDescriptor& d) { d.SetADCResolution(bits); });
}

void VideoController::SetEnableChunkData(bool on)
{
    // All four chunk-data setters report the same setting name when refused during acquisition.
    ChangeStopped(L"ChunkdData", [&](PartialScanDescriptor& d) { d.SetEnableChunkData(on); });
}

void VideoController::SetEnabledChunkDataFields(const Array<ChunkDataField>& fields)
{
    ChangeStopped(L"ChunkdData", [&](PartialScanDescriptor& d) { d.SetEnabledChunkDataFields(fields); });
}

void VideoController::EnableChunkDataField(ChunkDataField field)
{
    ChangeStopped(L"ChunkdData", [&](PartialScanDescriptor& d) { d.EnableChunkDataField(field); });
}

void VideoController::DisableChunkDataField(ChunkDataField field)
{
    ChangeStopped(L"ChunkdData", [&](PartialScanDescriptor& d) { d.DisableChunkDataField(field); });
}

void VideoController::SetImageSize(ImagePair size)
{
    ChangeStopped(L"ImageSize", [&](PartialScanDescriptor& d) { d.SetImageSize(size); });
}

void VideoController::SetImageSizeX(uint16_t width)
{
    ChangeStopped(L"ImageSize", [&](PartialScanDescriptor& d) { d.SetImageSizeX(width); });
}

void VideoController::SetImageSizeY(uint16_t height)
{
    ChangeStopped(L"ImageSize", [&](PartialScanDescriptor& d) { d.SetImageSizeY(height); });
}

void VideoController::SetImageStartX(uint16_t startX)
{
    ChangeStopped(L"ImageStart", [&](PartialScanDescriptor& d) { d.SetImageStartX(startX); });
}

void VideoController::SetImageStartY(uint16_t startY)
{
    ChangeStopped(L"ImageStart", [&](PartialScanDescriptor& d) { d.SetImageStartY(startY); });
}

void VideoController::SetPacketSize(uint32_t size)
{
    ChangeStopped(L"PacketSize", [&](PartialScanDescriptor& d) { d.SetPacketSize(size); });
}

void VideoController::SetPreserveRates(bool on)
{
    ChangeStopped(L"PreserveRates", [&](PartialScanDescriptor& d) { d.SetPreserveRates(on); });
}

void VideoController::SetHorizontalBinning(uint8_t factor)
{
    ChangeStopped(L"HorizontalBinning", [&](PartialScanDescriptor& d) { d.SetHorizontalBinning(factor); });
}

void VideoController::SetVerticalBinning(uint8_t factor)
{
    ChangeStopped(L"VerticalBinning", [&](PartialScanDescriptor& d) { d.SetVerticalBinning(factor); });
}

void VideoController::SetFrameCombinerSize(uint16_t size)
{
    ChangeStopped(L"FrameCombinerSize", [&](PartialScanDescriptor& d) { d.SetFrameCombinerSize(size); });
}

void VideoController::SetDisableOverlap(bool on)
{
    ChangeStopped(L"DisableOverlap", [&](PartialScanDescriptor& d) { d.SetDisableOverlap(on); });
}

void VideoController::SetShutterFloor(uint32_t value)
{
    ChangeStopped(L"ShutterFloor", [&](PartialScanDescriptor& d) { d.SetShutterFloor(value); });
}

// The exponent lives in chunkData_, not in the mode descriptor, so it bypasses ChangeStopped but
// makes the same acquisition check itself.
void VideoController::SetTimeStampExponent(int16_t exponent)
{
    auto lock = device_->Lock(true);
    CheckNotAcquiring(L"TimeStampExponent");
    chunkData_.SetTimeStampExponent(exponent);
}

void VideoController::SetExposureMode(ExposureMode mode)
{
    ChangeStopped(L"ExposureMode", [&](PartialScanDescriptor& d) { d.SetExposureMode(mode); });
}

void VideoController::SetPolarizedOutput(PolarizedOutput output)
{
    ChangeStopped(L"PolarizedOutput", [&](PartialScanDescriptor& d) { d.SetPolarizedOutput(output); });
}

void VideoController::SetDualVideoOutputEnable(bool on)
{
    ChangeStopped(L"SecondaryVideoSourceEnabled", [&](PartialScanDescriptor& d) { d.SetDualVideoOutputEnable(on); });
}

void VideoController::SetDualPolarizedOutput(PolarizedOutput output)
{
    ChangeStopped(L"SecondaryVideoSourcePolarizedOutput",
                  [&](PartialScanDescriptor& d) { d.SetDualPolarizedOutput(output); });
}

void VideoController::SetLinePeriod(uint32_t period)
{
    ChangeAnyTime([&](PartialScanDescriptor& d) { d.SetLinePeriod(period); });
}

void VideoController::SetFrameRate(float rate)
{
    ChangeAnyTime([&](PartialScanDescriptor& d) {
        // With no sequencer the check is skipped. When one exists and the current mode marks frame
        // rate as sequencer-managed, CheckCanChange may refuse before the rate is written.
        if (sequencer_ != nullptr && d.IsSequencerManaged(kSequencerFrameRate))
            sequencer_->CheckCanChange(L"FrameRate");
        d.SetFrameRate(rate);
    });
}

// Unlike the binning factors, which need acquisition stopped, the binning mode and its properties
// may change at any time.
void VideoController::SetBinningMode(BinningMode mode)
{
    ChangeAnyTime([&](PartialScanDescriptor& d) { d.SetBinningMode(mode); });
}

void VideoController::SetEnabledBinningProperties(const Array<BinningProperty>& properties)
{
    ChangeAnyTime([&](PartialScanDescriptor& d) { d.SetEnabledBinningProperties(properties); });
}

} // namespace CVynUSB3
