/*
 * Declares the read-only side of the feature interface: every call queries and none changes the
 * camera. All but the three matrix calls take a Feature, and each capability comes as its own
 * bool.
 */
#pragma once

#include "controls/Feature.h"
#include "controls/UnitInfo.h"

#include <cstdint>

namespace CVynUSB3 {

// What a camera tells about its image features: presence, capabilities,
// ranges and units, and the colour-correction matrix's coefficient range.
class IFeatureInquireable {
public:
    virtual ~IFeatureInquireable() = default;

    // Integer and float ranges are separate calls, and which of them applies follows
    // GetFeatureFloatCapability.
    virtual uint32_t GetFeatureMax(Feature feature) = 0;
    virtual uint32_t GetFeatureMin(Feature feature) = 0;
    virtual float GetFeatureMaxFloat(Feature feature) = 0;
    virtual float GetFeatureMinFloat(Feature feature) = 0;
    virtual bool GetFeaturePresence(Feature feature) = 0;
    virtual bool GetFeatureFloatCapability(Feature feature) = 0;
    virtual bool GetFeatureReadCapability(Feature feature) = 0;
    virtual bool GetFeatureWriteCapability(Feature feature) = 0;
    virtual bool GetFeatureAutoCapability(Feature feature) = 0;
    virtual bool GetFeatureOnOffCapability(Feature feature) = 0;
    virtual bool GetFeatureOnePushCapability(Feature feature) = 0;
    virtual UnitInfo GetFeatureUnitInfo(Feature feature) = 0;
    virtual bool GetColorCorrectionMatrixAvailable() = 0;
    // MatrixCoefficients fixes this range as constants, -8.0 to 32767/4096 (about 7.9998).
    virtual float GetColorCorrectionMatrixMaxCoefficient() = 0;
    virtual float GetColorCorrectionMatrixMinCoefficient() = 0;
};

} // namespace CVynUSB3
