/*
 * Holds one shared inquiry per feature of the table, plus a unit for each, and answers capability
 * questions through them. RefreshFeatures reads the presence mask once, refreshes every inquiry
 * against it, amends the words with the compatibility rules that the feature-table version
 * selects, and then rebuilds the units from the camera's unit map. An inquiry read again on its
 * own calls back into ApplyCompatibilityRules, so the same rules run for that one feature. Matrix
 * questions go to the registered holder under the device lock.
 */
#include "controls/FeatureInquireable.h"

#include "controls/FeatureRegisters.h"
#include "controls/FeatureTable.h"
#include "controls/IColorMatrixHolder.h"
#include "controls/MatrixCoefficients.h"
#include "controls/UnitInfoControl.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

namespace Inquiry = FeatureRegisters::Inquiry;

// Bit 31 of the inquiry word, above every capability bit in FeatureRegisters::Inquiry; the rules
// OR it into Luma's and the LUT index's words.
constexpr uint32_t kPresentAsInteger = 1u << 31;
// The old LUT index counts the four curves of the Gamma register.
constexpr uint32_t kLegacyLutIndexMaximum = 4;
// The Shutter's unit-map id, from which old maps derive the exposure units.
constexpr uint8_t kShutterUnitId = 7;
// The unit type given to the units derived from the Shutter's.
constexpr uint32_t kTypeSecond = 3;

// Whether a rule run over the features read concerns this one.
bool Concerns(std::optional<Feature> reread, Feature feature)
{
    // No feature given means a full refresh, which concerns every feature; otherwise only the one
    // read again is concerned.
    return !reread || *reread == feature;
}

} // namespace

FeatureInquireable::FeatureInquireable(IMessenger* device, uint8_t headIndex)
    : device_(device), headIndex_(headIndex), inquiries_(FeatureTable::kFeatureCount)
{
    // Each inquiry gets this object as its owner so that a lone re-read can call back into the
    // rules; ids follow the table's order.
    for (uint32_t id = 0; id < FeatureTable::kFeatureCount; ++id)
        inquiries_[id] = MakeShared<FeatureInquiry>(device, id, this);
}

FeatureInquireable::~FeatureInquireable()
{
    // Controls may still hold the shared inquiries, so the back pointer is cleared and a later
    // re-read skips the rules instead of calling a destroyed owner.
    for (const SharedPtr<FeatureInquiry>& inquiry : inquiries_)
        inquiry->DetachOwner();
}

SharedPtr<ControlInquiry> FeatureInquireable::GetInquiry(uint32_t featureId) const
{
    return inquiries_[featureId];
}

ControlInquiry& FeatureInquireable::Inquiry(Feature feature) const
{
    const auto id = static_cast<uint32_t>(feature);
    // The id is checked against the array itself, so a Feature cast from an out-of-range number
    // throws instead of indexing past the end.
    if (id >= inquiries_.Count())
        throw InvalidOperationException(L"Array bound exceeded.");
    return *inquiries_[id];
}

void FeatureInquireable::RefreshFeatures()
{
    const uint64_t mask = BasicControlInquiry::ReadFeaturePresenceMask(device_);
    // The rules relate features to each other, so they run once all are read.
    for (const SharedPtr<FeatureInquiry>& inquiry : inquiries_)
        inquiry->Refresh(mask);
    ApplyRules(std::nullopt);
    // Units come last: a throw from the rules skips this call, and the units of the previous
    // refresh stay.
    RefreshUnits();
}

void FeatureInquireable::ApplyCompatibilityRules(Feature reread)
{
    ApplyRules(reread);
}

void FeatureInquireable::ApplyRules(std::optional<Feature> reread)
{
    // Version 0 gets both rules, version 1 only the LUT-index rule, and version 2 and above
    // neither.
    if (featureTableVersion_ == 0)
        ApplyVersionZeroRule(reread);
    if (featureTableVersion_ < 2)
        ApplyLutIndexRule(reread);
}

void FeatureInquireable::ApplyVersionZeroRule(std::optional<Feature> reread)
{
    // An absent Shutter raises "Shutter NOT available." here, ending the refresh.
    if (Concerns(reread, Feature::Luma) && Inquiry(Feature::Shutter).GetAutoCapability()) {
        ControlInquiry& luma = Inquiry(Feature::Luma);
        // Luma gets the bit only when Shutter can run automatically, and its other bits are kept.
        luma.SetInquiryWord(luma.GetInquiryWord() | kPresentAsInteger);
    }
    for (uint32_t id = 0; id < inquiries_.Count(); ++id) {
        ControlInquiry& inquiry = *inquiries_[id];
        // Bits are only added, so nothing is taken away from any word, and absent features are
        // left untouched.
        if (Concerns(reread, static_cast<Feature>(id)) && inquiry.IsPresent())
            inquiry.SetInquiryWord(inquiry.GetInquiryWord() | Inquiry::kReadable | Inquiry::kWritable);
    }
}

void FeatureInquireable::ApplyLutIndexRule(std::optional<Feature> reread)
{
    // Without Gamma the LUT index keeps whatever the camera reported.
    if (!Concerns(reread, Feature::LutIndex) || !Inquiry(Feature::Gamma).IsPresent())
        return;
    // The index lives in Gamma's register, so it can be read and written as
    // Gamma can: old cameras list no capabilities for it (its own inquiry
    // word is absent), which would leave it present but unusable.
    const uint32_t gammaAccess =
        Inquiry(Feature::Gamma).GetInquiryWord() & (Inquiry::kReadable | Inquiry::kWritable);
    ControlInquiry& lutIndex = Inquiry(Feature::LutIndex);
    // Gamma's two access bits are ORed in while the index's own bits stay, and the maximum is
    // pinned at 4 whatever the camera reported.
    lutIndex.SetInquiryWord(lutIndex.GetInquiryWord() | kPresentAsInteger | gammaAccess);
    lutIndex.SetMax(kLegacyLutIndexMaximum);
}

void FeatureInquireable::RefreshUnits()
{
    // The units are reset to default entries first, so an unavailable map leaves every feature
    // with a default unit, not the previous refresh's.
    units_ = Array<UnitInfo>(FeatureTable::kFeatureCount);
    UnitInfo::Control map(device_);
    map.InquireAvailable();
    if (!map.GetAvailable())
        return;
    const bool hasShutterUnit = map.Contains(kShutterUnitId);
    for (uint32_t id = 0; id < FeatureTable::kFeatureCount; ++id) {
        // The table's inquiry index serves as the unit-map id, so Shutter's index 7 is the same id
        // as kShutterUnitId.
        const uint8_t unitId = FeatureTable::Find(id).inquiryIndex;
        const auto feature = static_cast<Feature>(id);
        // A feature the map lists takes its own unit; otherwise the auto-exposure limit and the
        // two high-resolution shutter features get a seconds-type unit when the Shutter's id is
        // listed, and every other feature keeps the default.
        if (map.Contains(unitId))
            units_[id] = map.GetUnitInfo(unitId);
        else if (feature == Feature::AutoExposureLimit && hasShutterUnit)
            units_[id] = UnitInfo(false, -6, kTypeSecond);
        else if ((feature == Feature::HighResShutter || feature == Feature::ShutterResolution) && hasShutterUnit)
            units_[id] = UnitInfo(false, 0, kTypeSecond);
    }
}

uint32_t FeatureInquireable::GetFeatureMax(Feature feature)
{
    return Inquiry(feature).GetMax();
}

uint32_t FeatureInquireable::GetFeatureMin(Feature feature)
{
    return Inquiry(feature).GetMin();
}

float FeatureInquireable::GetFeatureMaxFloat(Feature feature)
{
    return Inquiry(feature).GetMaxFloat();
}

float FeatureInquireable::GetFeatureMinFloat(Feature feature)
{
    return Inquiry(feature).GetMinFloat();
}

bool FeatureInquireable::GetFeaturePresence(Feature feature)
{
    return Inquiry(feature).IsPresent();
}

bool FeatureInquireable::GetFeatureFloatCapability(Feature feature)
{
    return Inquiry(feature).IsFloat();
}

bool FeatureInquireable::GetFeatureReadCapability(Feature feature)
{
    return Inquiry(feature).GetReadCapability();
}

bool FeatureInquireable::GetFeatureWriteCapability(Feature feature)
{
    return Inquiry(feature).GetWriteCapability();
}

bool FeatureInquireable::GetFeatureAutoCapability(Feature feature)
{
    return Inquiry(feature).GetAutoCapability();
}

bool FeatureInquireable::GetFeatureOnOffCapability(Feature feature)
{
    return Inquiry(feature).GetOnOffCapability();
}

bool FeatureInquireable::GetFeatureOnePushCapability(Feature feature)
{
    return Inquiry(feature).GetOnePushCapability();
}

UnitInfo FeatureInquireable::GetFeatureUnitInfo(Feature feature)
{
    auto lock = device_->Lock(true);
    return units_[static_cast<uint32_t>(feature)];
}

bool FeatureInquireable::GetColorCorrectionMatrixAvailable()
{
    auto lock = device_->Lock(true);
    // Answers false without a holder instead of throwing; only the minimum and maximum coefficient
    // calls throw.
    return colorMatrixHolder_ != nullptr && colorMatrixHolder_->GetMatrixCoefficients().GetAvailable();
}

void FeatureInquireable::EnsureColorMatrixAvailable()
{
    if (colorMatrixHolder_ == nullptr)
        throw InvalidOperationException(L"Matrix control not available.");
    colorMatrixHolder_->GetMatrixCoefficients().EnsureAvailable();
}

float FeatureInquireable::GetColorCorrectionMatrixMaxCoefficient()
{
    auto lock = device_->Lock(true);
    // The limits are constants; the check only decides whether the call may answer at all.
    EnsureColorMatrixAvailable();
    return MatrixCoefficients::kMaxCoefficient;
}

float FeatureInquireable::GetColorCorrectionMatrixMinCoefficient()
{
    auto lock = device_->Lock(true);
    EnsureColorMatrixAvailable();
    return MatrixCoefficients::kMinCoefficient;
}

} // namespace CVynUSB3
