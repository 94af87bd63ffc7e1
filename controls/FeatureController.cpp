/*
 * Owns one control per feature-table id, each built on the inquiry at the same id, and exposes
 * them through generic and named setters and getters. Each generic setter takes the device lock
 * and asks the sequencer guard when one is set and the control is sequencer-managed. It then makes
 * the change and, for some features, rereads the present features that the change can move.
 * UpdateForFirmware may replace the LUT index control, which is why slots are looked up under the
 * lock. The light meter region and the colour correction matrix are reached under the same lock.
 * The controller is the inquiry object's colour matrix holder from construction until destruction.
 */
#include "controls/FeatureController.h"

#include "controls/FeatureInquireable.h"
#include "controls/FeatureTable.h"
#include "controls/ILightMeterRegion.h"
#include "controls/ISequencerGuard.h"
#include "controls/LegacyLutIndexControl.h"
#include "controls/PolarizedThresholdControl.h"
#include "controls/WhiteBalanceControl.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

// Feature values are the ids that index controls_ and the inquiry object's table.
constexpr uint32_t Id(Feature feature) noexcept
{
    return static_cast<uint32_t>(feature);
}

// From this feature-table version on the LUT index has a register of its own.
constexpr uint16_t kOwnLutIndexVersion = 2;

} // namespace

// controls_ is built from the feature count and filled by id below, so each table id gets a
// control.
FeatureController::FeatureController(IMessenger* device, FeatureInquireable* inquiry, uint8_t headIndex)
    : device_(device), headIndex_(headIndex), controls_(FeatureTable::kFeatureCount), inquiry_(inquiry),
      matrix_(device)
{
    for (uint32_t id = 0; id < FeatureTable::kFeatureCount; ++id) {
        ControlInquiry* featureInquiry = inquiry->GetInquiry(id).Get();
        // The white balance and polarized threshold slots get their own classes, which
        // WhiteBalanceControlOf and ThresholdControlOf rely on when they static_cast. Every other
        // id starts as a plain Control, including the LUT index until UpdateForFirmware decides
        // its kind.
        if (id == Id(Feature::WhiteBalance))
            controls_[id] = MakeShared<WhiteBalanceControl>(device, featureInquiry);
        else if (id == Id(Feature::PolarizedSaturationThresholds))
            controls_[id] = MakeShared<PolarizedThresholdControl>(device, featureInquiry);
        else
            controls_[id] = MakeShared<Control>(device, featureInquiry);
    }
    // Undone in the destructor, so the inquiry object is not left holding a destroyed controller.
    inquiry_->SetColorMatrixHolder(this);
}

FeatureController::~FeatureController()
{
    inquiry_->SetColorMatrixHolder(nullptr);
}

// There is no lock and no bounds check here; the generic setters and getters call this while
// holding the lock, so the slot cannot change under them.
Control& FeatureController::ControlOf(Feature feature)
{
    return *controls_[Id(feature)];
}

// Returns the slot as it is now; a later UpdateForFirmware may put another control in the LUT
// index slot.
SharedPtr<Control> FeatureController::GetControl(uint32_t featureId)
{
    auto lock = device_->Lock(true);
    return controls_[featureId];
}

bool FeatureController::IsPresent(Feature feature)
{
    return ControlOf(feature).IsPresent();
}

void FeatureController::CheckSequencer(Feature feature)
{
    Control& control = ControlOf(feature);
    // Only a sequencer-managed control is checked, and only when a guard has been set; the guard
    // is handed the feature's table name.
    if (sequencer_ != nullptr && control.IsSequencerManaged())
        sequencer_->CheckCanChange(FeatureTable::Find(Id(feature)).name);
}

void FeatureController::RefreshPresent(std::initializer_list<Feature> features)
{
    // Absent features are skipped, and each present one gets a full Refresh in the listed order.
    for (Feature feature : features)
        if (IsPresent(feature))
            ControlOf(feature).Refresh();
}

void FeatureController::Refresh()
{
    auto lock = device_->Lock(true);
    // A lighter pass than UpdateForFirmware: present controls get RefreshIfSequencerManaged rather
    // than a full Refresh, and the colour matrix is not rechecked.
    for (const SharedPtr<Control>& control : controls_)
        if (control->IsPresent())
            control->RefreshIfSequencerManaged();
}

void FeatureController::RefreshShutterAfterModeSwitch()
{
    auto lock = device_->Lock(true);
    const uint32_t shutter = Id(Feature::Shutter);
    // The shutter's inquiry is reread first, so the presence test and the control refresh below go
    // by what the camera reports now.
    inquiry_->GetInquiry(shutter)->RefreshFromDevice();
    if (controls_[shutter]->IsPresent())
        controls_[shutter]->Refresh();
}

void FeatureController::UpdateForFirmware()
{
    auto lock = device_->Lock(true);
    const uint32_t lutId = Id(Feature::LutIndex);
    ControlInquiry* lutInquiry = inquiry_->GetInquiry(lutId).Get();
    // The slot changes kind only as the table version requires. At version 2 or later, a legacy
    // slot gets a plain Control and a plain slot is kept. Below version 2, the slot is rebuilt as
    // legacy on every call, even when it already is one.
    const bool legacyNow = dynamic_cast<LegacyLutIndexControl*>(controls_[lutId].Get()) != nullptr;
    if (inquiry_->GetFeatureTableVersion() >= kOwnLutIndexVersion) {
        if (legacyNow)
            controls_[lutId] = MakeShared<Control>(device_, lutInquiry);
    } else {
        // Built with the Gamma control, whose copy of the shared register it
        // keeps up to date.
        controls_[lutId] =
            MakeShared<LegacyLutIndexControl>(device_, lutInquiry, controls_[Id(Feature::Gamma)].Get());
    }
    // This runs after the swap, so a new LUT control is refreshed too; only then does the colour
    // matrix recheck its availability.
    for (const SharedPtr<Control>& control : controls_)
        if (control->IsPresent())
            control->Refresh();
    matrix_.InquireAvailable();
}

// Generic setters: lock, guard, operation, then what the camera moved.

void FeatureController::SetFeatureValue(Feature feature, uint32_t value)
{
    // Held through the guard, the write and the follow-up rereads, so other callers see them as
    // one step.
    auto lock = device_->Lock(true);
    CheckSequencer(feature);
    ControlOf(feature).SetValue(value);
    // After a shutter write, the present high-resolution frame, line and shutter features are
    // reread.
    if (feature == Feature::Shutter)
        RefreshPresent({Feature::HighResFramePeriod, Feature::HighResLinePeriod, Feature::HighResShutter});
}

void FeatureController::SetFeatureValueFloat(Feature feature, float value)
{
    auto lock = device_->Lock(true);
    CheckSequencer(feature);
    ControlOf(feature).SetValueFloat(value);
}

void FeatureController::SetFeatureAuto(Feature feature, bool on)
{
    auto lock = device_->Lock(true);
    CheckSequencer(feature);
    ControlOf(feature).SetAuto(on);
}

void FeatureController::SetFeatureOn(Feature feature, bool on)
{
    auto lock = device_->Lock(true);
    CheckSequencer(feature);
    ControlOf(feature).SetOn(on);
    // Switching gamma rereads the LUT index, and switching white balance rereads the three colour
    // channels, when those features are present.
    if (feature == Feature::Gamma)
        RefreshPresent({Feature::LutIndex});
    else if (feature == Feature::WhiteBalance)
        RefreshPresent({Feature::WhiteBalanceRed, Feature::WhiteBalanceGreen, Feature::WhiteBalanceBlue});
}

bool FeatureController::FeatureOnePush(Feature feature)
{
    auto lock = device_->Lock(true);
    CheckSequencer(feature);
    // The result is whatever the control's OnePush returns.
    return ControlOf(feature).OnePush();
}

// Generic getters hold the lock only so that the slot cannot be replaced
// under them; the control locks for its own reading.

bool FeatureController::GetFeatureWriteCapabilityDuringAcquisition(Feature feature)
{
    auto lock = device_->Lock(true);
    return ControlOf(feature).GetWriteCapabilityDuringAcquisition();
}

uint32_t FeatureController::GetFeatureValue(Feature feature)
{
    auto lock = device_->Lock(true);
    return ControlOf(feature).GetValue();
}

float FeatureController::GetFeatureValueFloat(Feature feature)
{
    auto lock = device_->Lock(true);
    return ControlOf(feature).GetValueFloat();
}

bool FeatureController::GetFeatureAuto(Feature feature)
{
    auto lock = device_->Lock(true);
    return ControlOf(feature).GetAuto();
}

bool FeatureController::GetFeatureOn(Feature feature)
{
    auto lock = device_->Lock(true);
    return ControlOf(feature).GetOn();
}

void FeatureController::AutoExposureRefSetPoint()
{
    // Copies the current luma reading into the exposure reference through the generic setter, with
    // its sequencer check. The read and the write each take the lock separately.
    SetFeatureValue(Feature::AutoExposureRef, GetLuma());
}

bool FeatureController::WhiteBalance()
{
    // One-push white balance goes through the generic path and its sequencer check.
    return FeatureOnePush(Feature::WhiteBalance);
}

// Light meter.

bool FeatureController::GetLightMeterROIAvailable()
{
    // Checked before taking the lock: the result is false without a light meter or without a
    // region on it. Otherwise it is true when auto exposure reference, white balance or luma is
    // present.
    if (lightMeter_ == nullptr || !lightMeter_->HasLightMeterROI())
        return false;
    auto lock = device_->Lock(true);
    return IsPresent(Feature::AutoExposureRef) || IsPresent(Feature::WhiteBalance) || IsPresent(Feature::Luma);
}

ILightMeterRegion& FeatureController::LightMeterOrThrow(const wchar_t* unavailableMessage)
{
    // Each accessor passes its own message, so the error names the field that was asked for. The
    // availability check locks again inside the caller's lock.
    if (!GetLightMeterROIAvailable())
        throw InvalidOperationException(unavailableMessage);
    return *lightMeter_;
}

void FeatureController::SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY)
{
    auto lock = device_->Lock(true);
    // All four fields go to the light meter in one call.
    LightMeterOrThrow(L"LightMeterROI unavailable.").SetLightMeterROI(startX, startY, sizeX, sizeY);
}

void FeatureController::SetLightMeterROIStartX(uint16_t value)
{
    auto lock = device_->Lock(true);
    LightMeterOrThrow(L"LightMeterROIStartX unavailable.").SetLightMeterROIStartX(value);
}

uint16_t FeatureController::GetLightMeterROIStartX()
{
    auto lock = device_->Lock(true);
    return LightMeterOrThrow(L"LightMeterROIStartX unavailable.").GetLightMeterROIStartX();
}

void FeatureController::SetLightMeterROIStartY(uint16_t value)
{
    auto lock = device_->Lock(true);
    LightMeterOrThrow(L"LightMeterROIStartY unavailable.").SetLightMeterROIStartY(value);
}

uint16_t FeatureController::GetLightMeterROIStartY()
{
    auto lock = device_->Lock(true);
    return LightMeterOrThrow(L"LightMeterROIStartY unavailable.").GetLightMeterROIStartY();
}

void FeatureController::SetLightMeterROISizeX(uint16_t value)
{
    auto lock = device_->Lock(true);
    LightMeterOrThrow(L"LightMeterROISizeX unavailable.").SetLightMeterROISizeX(value);
}

uint16_t FeatureController::GetLightMeterROISizeX()
{
    auto lock = device_->Lock(true);
    return LightMeterOrThrow(L"LightMeterROISizeX unavailable.").GetLightMeterROISizeX();
}

void FeatureController::SetLightMeterROISizeY(uint16_t value)
{
    auto lock = device_->Lock(true);
    LightMeterOrThrow(L"LightMeterROISizeY unavailable.").SetLightMeterROISizeY(value);
}

uint16_t FeatureController::GetLightMeterROISizeY()
{
    auto lock = device_->Lock(true);
    return LightMeterOrThrow(L"LightMeterROISizeY unavailable.").GetLightMeterROISizeY();
}

// The pairs in one register.

WhiteBalanceControl& FeatureController::WhiteBalanceControlOf()
{
    // The static_cast relies on the constructor having put a WhiteBalanceControl here;
    // UpdateForFirmware only replaces the LUT index slot, so that kind holds.
    return static_cast<WhiteBalanceControl&>(*controls_[Id(Feature::WhiteBalance)]);
}

PolarizedThresholdControl& FeatureController::ThresholdControlOf()
{
    return static_cast<PolarizedThresholdControl&>(*controls_[Id(Feature::PolarizedSaturationThresholds)]);
}

// The pair accessors take no lock here and skip the sequencer check that the generic setters make;
// they call the control's own methods directly.
void FeatureController::SetWhiteBalanceUB(uint32_t value) { WhiteBalanceControlOf().SetWhiteBalanceUB(value); }
uint32_t FeatureController::GetWhiteBalanceUB() { return WhiteBalanceControlOf().GetWhiteBalanceUB(); }
void FeatureController::SetWhiteBalanceVR(uint32_t value) { WhiteBalanceControlOf().SetWhiteBalanceVR(value); }
uint32_t FeatureController::GetWhiteBalanceVR() { return WhiteBalanceControlOf().GetWhiteBalanceVR(); }
uint32_t FeatureController::GetPolarizedSaturationThresholdMin() { return ThresholdControlOf().GetThresholdMin(); }
void FeatureController::SetPolarizedSaturationThresholdMin(uint32_t value) { ThresholdControlOf().SetThresholdMin(value); }
uint32_t FeatureController::GetPolarizedSaturationThresholdMax() { return ThresholdControlOf().GetThresholdMax(); }
void FeatureController::SetPolarizedSaturationThresholdMax(uint32_t value) { ThresholdControlOf().SetThresholdMax(value); }

// Colour correction.

void FeatureController::SetColorCorrectionMatrixEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    matrix_.SetEnabled(enabled);
    // The matrix switch is followed by rereading whichever of saturation, hue, brightness and
    // contrast are present.
    RefreshPresent({Feature::Saturation, Feature::Hue, Feature::Brightness, Feature::Contrast});
}

bool FeatureController::GetColorCorrectionMatrixEnabled()
{
    auto lock = device_->Lock(true);
    return matrix_.GetEnabled();
}

void FeatureController::SetColorCorrectionMatrix(const Array<float>& matrix)
{
    auto lock = device_->Lock(true);
    // Coefficients and offsets go to the matrix as given, without a sequencer check.
    matrix_.SetCoefficients(matrix);
}

Array<float> FeatureController::GetColorCorrectionMatrix()
{
    auto lock = device_->Lock(true);
    return matrix_.GetCoefficients();
}

void FeatureController::SetColorCorrectionOffset(const Array<float>& offset)
{
    auto lock = device_->Lock(true);
    matrix_.SetOffsets(offset);
}

Array<float> FeatureController::GetColorCorrectionOffset()
{
    auto lock = device_->Lock(true);
    return matrix_.GetOffsets();
}

// Named accessors.

void FeatureController::SetAutoExposure(bool on) { SetFeatureAuto(Feature::Shutter, on); }
// As with SetAutoExposure above, auto exposure is the shutter feature's auto flag.
bool FeatureController::GetAutoExposure() { return GetFeatureAuto(Feature::Shutter); }
void FeatureController::SetAutoExposureRef(uint32_t value) { SetFeatureValue(Feature::AutoExposureRef, value); }
uint32_t FeatureController::GetAutoExposureRef() { return GetFeatureValue(Feature::AutoExposureRef); }
void FeatureController::SetAutoExposureLimit(uint32_t value) { SetFeatureValue(Feature::AutoExposureLimit, value); }
uint32_t FeatureController::GetAutoExposureLimit() { return GetFeatureValue(Feature::AutoExposureLimit); }
// This is the luma reading that AutoExposureRefSetPoint copies into the reference.
uint32_t FeatureController::GetLuma() { return GetFeatureValue(Feature::Luma); }
void FeatureController::SetBrightness(uint32_t value) { SetFeatureValue(Feature::Brightness, value); }
uint32_t FeatureController::GetBrightness() { return GetFeatureValue(Feature::Brightness); }
void FeatureController::SetContrast(uint32_t value) { SetFeatureValue(Feature::Contrast, value); }
uint32_t FeatureController::GetContrast() { return GetFeatureValue(Feature::Contrast); }
void FeatureController::SetCDSGain(uint32_t value) { SetFeatureValue(Feature::CDSGain, value); }
uint32_t FeatureController::GetCDSGain() { return GetFeatureValue(Feature::CDSGain); }
void FeatureController::SetMaxFullWellCapacity(uint32_t value) { SetFeatureValue(Feature::MaxFullWellCapacity, value); }
uint32_t FeatureController::GetMaxFullWellCapacity() { return GetFeatureValue(Feature::MaxFullWellCapacity); }
void FeatureController::SetDigitalGain(uint32_t value) { SetFeatureValue(Feature::DigitalGain, value); }
uint32_t FeatureController::GetDigitalGain() { return GetFeatureValue(Feature::DigitalGain); }
void FeatureController::SetGain(uint32_t value) { SetFeatureValue(Feature::Gain, value); }
uint32_t FeatureController::GetGain() { return GetFeatureValue(Feature::Gain); }
void FeatureController::SetGamma(uint32_t value) { SetFeatureValue(Feature::Gamma, value); }
uint32_t FeatureController::GetGamma() { return GetFeatureValue(Feature::Gamma); }
// Goes through SetFeatureOn, so switching gamma also rereads the LUT index control.
void FeatureController::SetGammaEnabled(bool on) { SetFeatureOn(Feature::Gamma, on); }
bool FeatureController::GetGammaEnabled() { return GetFeatureOn(Feature::Gamma); }
void FeatureController::SetHue(uint32_t value) { SetFeatureValue(Feature::Hue, value); }
uint32_t FeatureController::GetHue() { return GetFeatureValue(Feature::Hue); }
// Served by a plain or a legacy control, chosen by the feature-table version seen at the last
// UpdateForFirmware, or a plain one before the first.
void FeatureController::SetLutIndex(uint32_t value) { SetFeatureValue(Feature::LutIndex, value); }
uint32_t FeatureController::GetLutIndex() { return GetFeatureValue(Feature::LutIndex); }
void FeatureController::SetSaturation(uint32_t value) { SetFeatureValue(Feature::Saturation, value); }
uint32_t FeatureController::GetSaturation() { return GetFeatureValue(Feature::Saturation); }
void FeatureController::SetSharpness(uint32_t value) { SetFeatureValue(Feature::Sharpness, value); }
uint32_t FeatureController::GetSharpness() { return GetFeatureValue(Feature::Sharpness); }
// Takes the shutter path, which rereads the high-resolution features.
void FeatureController::SetShutter(uint32_t value) { SetFeatureValue(Feature::Shutter, value); }
uint32_t FeatureController::GetShutter() { return GetFeatureValue(Feature::Shutter); }
// These read through the generic float getter.
float FeatureController::GetTemperature() { return GetFeatureValueFloat(Feature::Temperature); }
float FeatureController::GetHighResShutter() { return GetFeatureValueFloat(Feature::HighResShutter); }
float FeatureController::GetShutterResolution() { return GetFeatureValueFloat(Feature::ShutterResolution); }
float FeatureController::GetHighResFramePeriod() { return GetFeatureValueFloat(Feature::HighResFramePeriod); }
float FeatureController::GetHighResLinePeriod() { return GetFeatureValueFloat(Feature::HighResLinePeriod); }
void FeatureController::SetEdgeDetectionThreshold(uint32_t value) { SetFeatureValue(Feature::EdgeDetectionThreshold, value); }
uint32_t FeatureController::GetEdgeDetectionThreshold() { return GetFeatureValue(Feature::EdgeDetectionThreshold); }
// Each colour channel is a feature of its own, separate from the UB and VR pair inside the
// WhiteBalance control.
uint32_t FeatureController::GetWhiteBalanceRed() { return GetFeatureValue(Feature::WhiteBalanceRed); }
uint32_t FeatureController::GetWhiteBalanceGreen() { return GetFeatureValue(Feature::WhiteBalanceGreen); }
uint32_t FeatureController::GetWhiteBalanceBlue() { return GetFeatureValue(Feature::WhiteBalanceBlue); }
void FeatureController::SetWhiteBalanceRed(uint32_t value) { SetFeatureValue(Feature::WhiteBalanceRed, value); }
void FeatureController::SetWhiteBalanceGreen(uint32_t value) { SetFeatureValue(Feature::WhiteBalanceGreen, value); }
void FeatureController::SetWhiteBalanceBlue(uint32_t value) { SetFeatureValue(Feature::WhiteBalanceBlue, value); }

} // namespace CVynUSB3
