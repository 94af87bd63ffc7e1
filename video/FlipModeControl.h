#pragma once

#include "controls/ControlAndInquiry.h"
#include "core/Array.h"
#include "imaging/Orientation.h"
#include "video/IAcquisitionState.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's own flip, the feature register pair of inquiry index 28
// ("FlipMode"): inquiry bits 3..0 offer flip k when bit k is set; control
// bits 3..0 the current flip. With control bit 27 set, the camera takes no
// flip while its owner runs an acquisition (whatever the boot status says).
// Setting the current flip again writes nothing and is never refused, so an
// owner may re-apply its flip while acquiring.
class FlipModeControl : public BasicControlAndInquiry {
public:
    // The owner is not owned; null: an owner that never acquires.
    FlipModeControl(IMessenger* device, const IAcquisitionState* owner);

    // The combined refresh, then the offered flips (none when absent).
    void Refresh(uint64_t presenceMask) override;
    using BasicControlAndInquiry::Refresh;

    // "FlipMode unavailable." when absent; a flip of 4 or more read from
    // the camera raises "Invalid FlipMode id.".
    FlipMode GetFlipMode();
    // A flip not offered: "Invalid value for argument FlipMode: Unsupported
    // value %s for FlipMode."; a change the camera cannot take now: "Cannot
    // set FlipMode during acquisition.".
    void SetFlipMode(FlipMode mode);
    // The flips offered at the last refresh, in rising order (no lock).
    const Array<FlipMode>& GetAvailableFlipModes() const noexcept { return modes_; }

    bool CanWriteNow() override;

private:
    const IAcquisitionState* owner_;
    Array<FlipMode> modes_;
};

} // namespace CVynUSB3
