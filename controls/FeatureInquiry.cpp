/*
 * Re-reads one feature's inquiry word and, while its owner is attached, runs the owner's rules for
 * that feature under the same hold of the device lock.
 */
#include "controls/FeatureInquiry.h"

#include "controls/FeatureInquireable.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

FeatureInquiry::FeatureInquiry(IMessenger* device, uint32_t featureId, FeatureInquireable* owner)
    : ControlInquiry(device, featureId), featureId_(featureId), owner_(owner)
{
}

void FeatureInquiry::RefreshFromDevice()
{
    auto lock = device_->Lock(true);
    ControlInquiry::RefreshFromDevice();
    if (owner_ != nullptr)
        owner_->ApplyCompatibilityRules(static_cast<Feature>(featureId_));
}

} // namespace CVynUSB3
