/*
 * Corrects the requested flip for line order and rotation, then gives the camera whatever part of
 * it the camera's flip control offers and leaves the rest to the software conversion.
 */
#include "acquisition/FlipSplit.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

bool Offers(const Array<FlipMode>& offers, FlipMode flip)
{
    return std::find(offers.begin(), offers.end(), flip) != offers.end();
}

} // namespace

FlipMode EffectiveFlip(FlipMode requested, LineOrder order, RotateMode rotate) noexcept
{
    if (order != LineOrder::BottomToTop)
        return requested;
    const uint32_t toggle = SwapsAxes(rotate) ? 1u : 2u;
    // XOR toggles one bit of the flip value, so the correction turns that axis on when it was off
    // and off when it was on.
    return static_cast<FlipMode>(static_cast<uint32_t>(requested) ^ toggle);
}

FlipSplit SplitFlip(FlipMode requested, LineOrder order, RotateMode rotate, const Array<FlipMode>* cameraOffers)
{
    const FlipMode effective = EffectiveFlip(requested, order, rotate);
    if (cameraOffers == nullptr)
        return {FlipMode::None, effective};
    if (Offers(*cameraOffers, effective))
        return {effective, FlipMode::None};
    // Horizontal is tried before Vertical, so a camera that offers both axes but not Diagonal does
    // the horizontal part itself.
    if (effective == FlipMode::Diagonal) {
        if (Offers(*cameraOffers, FlipMode::Horizontal))
            return {FlipMode::Horizontal, FlipMode::Vertical};
        if (Offers(*cameraOffers, FlipMode::Vertical))
            return {FlipMode::Vertical, FlipMode::Horizontal};
    }
    return {FlipMode::None, effective};
}

} // namespace CVynUSB3
