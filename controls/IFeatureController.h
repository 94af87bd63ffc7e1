/*
 * Declares a pure interface that holds no state and implements nothing, so callers reach every
 * feature through an implementation. Generic calls keyed by a Feature sit beside named per-feature
 * getter and setter pairs. The light-meter and colour-correction calls have the same shapes as
 * ILightMeterRegion and MatrixCoefficients.
 */
#pragma once

#include "controls/Feature.h"
#include "core/Array.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's image features: values (integer and float), auto mode,
// on/off and one-push of every feature, the white-balance and
// polarised-threshold pairs, the light-meter region of the current video
// mode and the colour correction.
class IFeatureController {
public:
    // The virtual destructor lets an implementation be deleted through a pointer to this interface
    // and still run its own destructor.
    virtual ~IFeatureController() = default;

    // The reference exposure becomes the current luma.
    virtual void AutoExposureRefSetPoint() = 0;
    // One-push white balance; true when the camera reports it finished.
    virtual bool WhiteBalance() = 0;
    // FeatureTable::FromId is the declared way to turn a caller's raw id into a Feature: only its
    // low 8 bits count, and an id naming no feature raises "Invalid Feature id.".
    virtual void SetFeatureValue(Feature feature, uint32_t value) = 0;
    // The same Feature keys the write test here, while the general read and write capabilities sit
    // in IFeatureInquireable.
    virtual bool GetFeatureWriteCapabilityDuringAcquisition(Feature feature) = 0;
    virtual uint32_t GetFeatureValue(Feature feature) = 0;
    // These are the float counterparts of the integer pair above; IFeatureInquireable reports the
    // float capability and float range per feature.
    virtual void SetFeatureValueFloat(Feature feature, float value) = 0;
    virtual float GetFeatureValueFloat(Feature feature) = 0;
    virtual void SetFeatureAuto(Feature feature, bool on) = 0;
    virtual bool GetFeatureAuto(Feature feature) = 0;
    virtual void SetFeatureOn(Feature feature, bool on) = 0;
    virtual bool GetFeatureOn(Feature feature) = 0;
    // Returns a bool, as WhiteBalance above does for the white-balance one-push.
    virtual bool FeatureOnePush(Feature feature) = 0;
    // Auto exposure has its own switch, reference and limit, declared apart from the generic
    // SetFeatureAuto.
    virtual void SetAutoExposure(bool on) = 0;
    virtual bool GetAutoExposure() = 0;
    virtual void SetAutoExposureRef(uint32_t value) = 0;
    virtual uint32_t GetAutoExposureRef() = 0;
    virtual void SetAutoExposureLimit(uint32_t value) = 0;
    virtual uint32_t GetAutoExposureLimit() = 0;
    // GetLightMeterROIAvailable stands where ILightMeterRegion has HasLightMeterROI; the setters
    // and getters below match that interface member for member.
    virtual bool GetLightMeterROIAvailable() = 0;
    virtual void SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY) = 0;
    virtual void SetLightMeterROIStartX(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROIStartX() = 0;
    virtual void SetLightMeterROIStartY(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROIStartY() = 0;
    virtual void SetLightMeterROISizeX(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROISizeX() = 0;
    virtual void SetLightMeterROISizeY(uint16_t value) = 0;
    virtual uint16_t GetLightMeterROISizeY() = 0;
    // Luma has only a getter; AutoExposureRefSetPoint above is what turns it into a setting.
    virtual uint32_t GetLuma() = 0;
    // Each named feature below is a uint32_t setter and getter pair; only gamma and colour
    // correction have bool enables.
    virtual void SetBrightness(uint32_t value) = 0;
    virtual uint32_t GetBrightness() = 0;
    virtual void SetContrast(uint32_t value) = 0;
    virtual uint32_t GetContrast() = 0;
    virtual void SetCDSGain(uint32_t value) = 0;
    virtual uint32_t GetCDSGain() = 0;
    virtual void SetMaxFullWellCapacity(uint32_t value) = 0;
    virtual uint32_t GetMaxFullWellCapacity() = 0;
    virtual void SetDigitalGain(uint32_t value) = 0;
    virtual uint32_t GetDigitalGain() = 0;
    virtual void SetGain(uint32_t value) = 0;
    virtual uint32_t GetGain() = 0;
    virtual void SetGamma(uint32_t value) = 0;
    virtual uint32_t GetGamma() = 0;
    virtual void SetGammaEnabled(bool on) = 0;
    virtual bool GetGammaEnabled() = 0;
    virtual void SetHue(uint32_t value) = 0;
    virtual uint32_t GetHue() = 0;
    // LegacyLutIndexControl keeps the LUT index in bits 23..12 of the Gamma control register, so
    // on that path a LUT index write and a gamma write touch one register.
    virtual void SetLutIndex(uint32_t value) = 0;
    virtual uint32_t GetLutIndex() = 0;
    virtual void SetSaturation(uint32_t value) = 0;
    virtual uint32_t GetSaturation() = 0;
    virtual void SetSharpness(uint32_t value) = 0;
    virtual uint32_t GetSharpness() = 0;
    virtual void SetShutter(uint32_t value) = 0;
    virtual uint32_t GetShutter() = 0;
    // Two white-balance views are declared: this U/B and V/R pair and the red, green and blue
    // triple further down.
    virtual void SetWhiteBalanceUB(uint32_t value) = 0;
    virtual uint32_t GetWhiteBalanceUB() = 0;
    virtual void SetWhiteBalanceVR(uint32_t value) = 0;
    virtual uint32_t GetWhiteBalanceVR() = 0;
    // These five values are read-only floats; no setter is declared for any of them.
    virtual float GetTemperature() = 0;
    virtual float GetHighResShutter() = 0;
    virtual float GetShutterResolution() = 0;
    virtual float GetHighResFramePeriod() = 0;
    virtual float GetHighResLinePeriod() = 0;
    virtual void SetColorCorrectionMatrixEnabled(bool enabled) = 0;
    virtual bool GetColorCorrectionMatrixEnabled() = 0;
    // Nine coefficients, row by row.
    virtual void SetColorCorrectionMatrix(const Array<float>& matrix) = 0;
    virtual Array<float> GetColorCorrectionMatrix() = 0;
    // MatrixCoefficients takes exactly nine coefficients and three offsets, each from -8.0 to
    // 32767/4096, and rejects NaN.
    virtual void SetColorCorrectionOffset(const Array<float>& offset) = 0;
    virtual Array<float> GetColorCorrectionOffset() = 0;
    virtual void SetEdgeDetectionThreshold(uint32_t value) = 0;
    virtual uint32_t GetEdgeDetectionThreshold() = 0;
    virtual uint32_t GetWhiteBalanceRed() = 0;
    virtual uint32_t GetWhiteBalanceGreen() = 0;
    virtual uint32_t GetWhiteBalanceBlue() = 0;
    virtual void SetWhiteBalanceRed(uint32_t value) = 0;
    virtual void SetWhiteBalanceGreen(uint32_t value) = 0;
    virtual void SetWhiteBalanceBlue(uint32_t value) = 0;
    // The minimum and maximum are set separately; PolarizedThresholdControl holds them as bits
    // 23..12 and 11..0 of one control word.
    virtual uint32_t GetPolarizedSaturationThresholdMin() = 0;
    virtual void SetPolarizedSaturationThresholdMin(uint32_t value) = 0;
    virtual uint32_t GetPolarizedSaturationThresholdMax() = 0;
    virtual void SetPolarizedSaturationThresholdMax(uint32_t value) = 0;
};

} // namespace CVynUSB3
