#pragma once

#include "controls/ControlInquiry.h"

#include <cstdint>

namespace CVynUSB3 {

class FeatureInquireable;

// The inquiry of one feature of the table. Old firmware under-reports what
// some features can do, and the owner's compatibility rules amend the word
// when the camera opens; a feature read again on its own (the video
// controller does so after a timing change) has them amend it again, or it
// would fall back to what the firmware reports.
class FeatureInquiry : public ControlInquiry {
public:
    // owner: applies the rules; not owned, and detached before it goes.
    FeatureInquiry(IMessenger* device, uint32_t featureId, FeatureInquireable* owner);

    // The camera's word, then the rules, under one hold of the device lock:
    // no one sees the word unamended.
    void RefreshFromDevice() override;

    void DetachOwner() noexcept { owner_ = nullptr; }

private:
    uint32_t featureId_;
    FeatureInquireable* owner_;
};

} // namespace CVynUSB3
