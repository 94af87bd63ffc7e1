#pragma once

#include "controls/Control.h"
#include "controls/IColorMatrixHolder.h"
#include "controls/IFeatureController.h"
#include "controls/MatrixCoefficients.h"
#include "core/Array.h"
#include "core/SharedPtr.h"

#include <cstdint>
#include <initializer_list>

namespace CVynUSB3 {

namespace Xml {
class XmlNode;
}

class FeatureInquireable;
class ILightMeterRegion;
class IMessenger;
class ISequencerGuard;
class PolarizedThresholdControl;
class WhiteBalanceControl;

// One control per image feature, over the feature inquiry's shared
// inquiries, and the colour-correction matrix. Changes run under the
// device lock, after the sequencer guard, and re-read the features the
// camera moves with them: the high-resolution timings after a Shutter
// value, the LUT index after Gamma on/off, the channel gains after white
// balance on/off, the colour stages after the matrix switch.
class FeatureController : public virtual IFeatureController, public IColorMatrixHolder {
public:
    // Builds the controls and the matrix; reads nothing. Answers the
    // inquiry's matrix questions from now on.
    FeatureController(IMessenger* device, FeatureInquireable* inquiry, uint8_t headIndex);
    ~FeatureController() override;
    FeatureController(const FeatureController&) = delete;
    FeatureController& operator=(const FeatureController&) = delete;

    // After a sequencer page change: re-reads the present features the
    // sequencer manages.
    virtual void Refresh();

    // At open, after the feature inquiry's refresh: the LUT index's control
    // by the feature-table version (below 2 it lives in the Gamma register),
    // then every present feature and the matrix are read.
    void UpdateForFirmware();

    // After a video-mode switch the camera may give the Shutter another
    // range: its inquiry is read again and, when the camera still has a
    // Shutter, its control. A camera without one switches modes all the same.
    void RefreshShutterAfterModeSwitch();

    // Not owned; null (the default) means the camera has none.
    void SetSequencer(ISequencerGuard* sequencer) noexcept { sequencer_ = sequencer; }
    // The light-meter region of the current video mode (not owned): whoever
    // knows the mode registers here and detaches when it goes; null, the
    // default, leaves the region unavailable.
    void SetLightMeterRegion(ILightMeterRegion* region) noexcept { lightMeter_ = region; }
    void DetachLightMeterRegion(const ILightMeterRegion* region) noexcept
    {
        if (lightMeter_ == region)
            lightMeter_ = nullptr;
    }

    // The control of a feature id; "Array bound exceeded." past the table.
    SharedPtr<Control> GetControl(uint32_t featureId);
    uint8_t GetHeadIndex() const noexcept { return headIndex_; }
    MatrixCoefficients& GetMatrixCoefficients() override { return matrix_; }

    void SetFeatureOff(Feature feature) { SetFeatureOn(feature, false); }

    // Appends an element per present feature that can be set (auto, on/off,
    // or a value both readable and writable), named after it, and the colour
    // correction when the camera has it.
    void SaveXml(Xml::XmlNode& node);
    // Applies what the node holds through the setters, feature by feature;
    // nothing for a null node. A refused value ends the load, leaving what
    // was applied so far.
    void LoadXml(const Xml::XmlNode* node);

    void AutoExposureRefSetPoint() override;
    bool WhiteBalance() override;
    void SetFeatureValue(Feature feature, uint32_t value) override;
    bool GetFeatureWriteCapabilityDuringAcquisition(Feature feature) override;
    uint32_t GetFeatureValue(Feature feature) override;
    void SetFeatureValueFloat(Feature feature, float value) override;
    float GetFeatureValueFloat(Feature feature) override;
    void SetFeatureAuto(Feature feature, bool on) override;
    bool GetFeatureAuto(Feature feature) override;
    void SetFeatureOn(Feature feature, bool on) override;
    bool GetFeatureOn(Feature feature) override;
    bool FeatureOnePush(Feature feature) override;
    void SetAutoExposure(bool on) override;
    bool GetAutoExposure() override;
    void SetAutoExposureRef(uint32_t value) override;
    uint32_t GetAutoExposureRef() override;
    void SetAutoExposureLimit(uint32_t value) override;
    uint32_t GetAutoExposureLimit() override;
    // The current mode offers the region and AutoExposureRef, WhiteBalance
    // or Luma is present.
    bool GetLightMeterROIAvailable() override;
    void SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY) override;
    void SetLightMeterROIStartX(uint16_t value) override;
    uint16_t GetLightMeterROIStartX() override;
    void SetLightMeterROIStartY(uint16_t value) override;
    uint16_t GetLightMeterROIStartY() override;
    void SetLightMeterROISizeX(uint16_t value) override;
    uint16_t GetLightMeterROISizeX() override;
    void SetLightMeterROISizeY(uint16_t value) override;
    uint16_t GetLightMeterROISizeY() override;
    uint32_t GetLuma() override;
    void SetBrightness(uint32_t value) override;
    uint32_t GetBrightness() override;
    void SetContrast(uint32_t value) override;
    uint32_t GetContrast() override;
    void SetCDSGain(uint32_t value) override;
    uint32_t GetCDSGain() override;
    void SetMaxFullWellCapacity(uint32_t value) override;
    uint32_t GetMaxFullWellCapacity() override;
    void SetDigitalGain(uint32_t value) override;
    uint32_t GetDigitalGain() override;
    void SetGain(uint32_t value) override;
    uint32_t GetGain() override;
    void SetGamma(uint32_t value) override;
    uint32_t GetGamma() override;
    void SetGammaEnabled(bool on) override;
    bool GetGammaEnabled() override;
    void SetHue(uint32_t value) override;
    uint32_t GetHue() override;
    void SetLutIndex(uint32_t value) override;
    uint32_t GetLutIndex() override;
    void SetSaturation(uint32_t value) override;
    uint32_t GetSaturation() override;
    void SetSharpness(uint32_t value) override;
    uint32_t GetSharpness() override;
    void SetShutter(uint32_t value) override;
    uint32_t GetShutter() override;
    // The pair accessors go to the special controls directly: no guard and
    // no dependent refresh.
    void SetWhiteBalanceUB(uint32_t value) override;
    uint32_t GetWhiteBalanceUB() override;
    void SetWhiteBalanceVR(uint32_t value) override;
    uint32_t GetWhiteBalanceVR() override;
    float GetTemperature() override;
    float GetHighResShutter() override;
    float GetShutterResolution() override;
    float GetHighResFramePeriod() override;
    float GetHighResLinePeriod() override;
    void SetColorCorrectionMatrixEnabled(bool enabled) override;
    bool GetColorCorrectionMatrixEnabled() override;
    void SetColorCorrectionMatrix(const Array<float>& matrix) override;
    Array<float> GetColorCorrectionMatrix() override;
    void SetColorCorrectionOffset(const Array<float>& offset) override;
    Array<float> GetColorCorrectionOffset() override;
    void SetEdgeDetectionThreshold(uint32_t value) override;
    uint32_t GetEdgeDetectionThreshold() override;
    uint32_t GetWhiteBalanceRed() override;
    uint32_t GetWhiteBalanceGreen() override;
    uint32_t GetWhiteBalanceBlue() override;
    void SetWhiteBalanceRed(uint32_t value) override;
    void SetWhiteBalanceGreen(uint32_t value) override;
    void SetWhiteBalanceBlue(uint32_t value) override;
    uint32_t GetPolarizedSaturationThresholdMin() override;
    void SetPolarizedSaturationThresholdMin(uint32_t value) override;
    uint32_t GetPolarizedSaturationThresholdMax() override;
    void SetPolarizedSaturationThresholdMax(uint32_t value) override;

private:
    // The slot of a feature; "Array bound exceeded." past the controls.
    // Callers hold the device lock, as UpdateForFirmware may replace a slot.
    Control& ControlOf(Feature feature);
    // The guard with the feature's name when its control is sequencer-managed.
    void CheckSequencer(Feature feature);
    // Re-reads each of the features that is present, in the order given.
    void RefreshPresent(std::initializer_list<Feature> features);
    bool IsPresent(Feature feature);
    // "<name> unavailable." unless the light-meter region is available.
    ILightMeterRegion& LightMeterOrThrow(const wchar_t* unavailableMessage);
    WhiteBalanceControl& WhiteBalanceControlOf();
    void SaveFeature(Xml::XmlNode& node, Feature feature);
    void LoadFeature(const Xml::XmlNode& element, Feature feature);
    // An old settings file's gamma index (0..7) as the camera's gamma.
    uint32_t TranslateLegacyGamma(uint32_t value);
    PolarizedThresholdControl& ThresholdControlOf();

    IMessenger* device_;
    uint8_t headIndex_;
    Array<SharedPtr<Control>> controls_;
    ILightMeterRegion* lightMeter_ = nullptr;
    FeatureInquireable* inquiry_;
    ISequencerGuard* sequencer_ = nullptr;
    MatrixCoefficients matrix_;
};

} // namespace CVynUSB3
