#pragma once

#include "controls/ControlInquiry.h"
#include "controls/FeatureInquiry.h"
#include "controls/IFeatureInquireable.h"
#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "core/SharedPtr.h"

#include <cstdint>
#include <optional>

namespace CVynUSB3 {

class IColorMatrixHolder;
class IMessenger;

// The camera's image features by public id: one inquiry and one unit per
// entry of the feature table, refreshed when the camera opens, with the
// compatibility rules for old firmware applied. The feature controller
// builds its controls over the same inquiry objects.
class FeatureInquireable : public virtual IFeatureInquireable {
public:
    // Builds the inquiries; reads nothing.
    FeatureInquireable(IMessenger* device, uint8_t headIndex);
    FeatureInquireable(const FeatureInquireable&) = delete;
    FeatureInquireable& operator=(const FeatureInquireable&) = delete;
    // Detaches the inquiries, which may outlive it.
    ~FeatureInquireable() override;

    // The camera's revision, which selects the compatibility rules; set
    // before each refresh.
    void SetFeatureTableVersion(uint16_t version) noexcept { featureTableVersion_ = version; }
    uint16_t GetFeatureTableVersion() const noexcept { return featureTableVersion_; }
    // The matrix questions go to the holder; without one the matrix is not
    // available. Not owned.
    void SetColorMatrixHolder(IColorMatrixHolder* holder) noexcept { colorMatrixHolder_ = holder; }

    // Every inquiry from one reading of the presence mask, then the
    // compatibility rules, then the units from the camera's unit map. A
    // failure leaves the inquiries refreshed so far in their new state.
    void RefreshFeatures();
    // The compatibility rules over one feature whose inquiry was just read
    // again on its own; every inquiry of the table calls it then.
    void ApplyCompatibilityRules(Feature reread);

    // The shared inquiry of a feature id; "Array bound exceeded." past the table.
    SharedPtr<ControlInquiry> GetInquiry(uint32_t featureId) const;
    uint8_t GetHeadIndex() const noexcept { return headIndex_; }

    // "Array bound exceeded." for an id past the table; then the inquiry's
    // own checks and messages.
    uint32_t GetFeatureMax(Feature feature) override;
    uint32_t GetFeatureMin(Feature feature) override;
    float GetFeatureMaxFloat(Feature feature) override;
    float GetFeatureMinFloat(Feature feature) override;
    bool GetFeaturePresence(Feature feature) override;
    bool GetFeatureFloatCapability(Feature feature) override;
    bool GetFeatureReadCapability(Feature feature) override;
    bool GetFeatureWriteCapability(Feature feature) override;
    bool GetFeatureAutoCapability(Feature feature) override;
    bool GetFeatureOnOffCapability(Feature feature) override;
    bool GetFeatureOnePushCapability(Feature feature) override;
    // Under the device lock; "Array bound exceeded." before the first refresh.
    UnitInfo GetFeatureUnitInfo(Feature feature) override;
    bool GetColorCorrectionMatrixAvailable() override;
    // ‘Matrix control not available.’ without the matrix.
    float GetColorCorrectionMatrixMaxCoefficient() override;
    float GetColorCorrectionMatrixMinCoefficient() override;

private:
    ControlInquiry& Inquiry(Feature feature) const;
    // Each rule amends the features read: every one (no feature given) or
    // the one read again.
    void ApplyRules(std::optional<Feature> reread);
    // Version 0: Luma follows an auto-capable Shutter, and every present
    // feature is readable and writable.
    void ApplyVersionZeroRule(std::optional<Feature> reread);
    // Below version 2: the LUT index lives with Gamma, range 0..4, readable
    // and writable as Gamma is.
    void ApplyLutIndexRule(std::optional<Feature> reread);
    void RefreshUnits();
    void EnsureColorMatrixAvailable();

    IMessenger* device_;
    uint8_t headIndex_;
    uint16_t featureTableVersion_ = 0;
    IColorMatrixHolder* colorMatrixHolder_ = nullptr;
    Array<SharedPtr<FeatureInquiry>> inquiries_;
    Array<UnitInfo> units_;
};

} // namespace CVynUSB3
