#include "imaging/Size.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

// Rounds half up and never exceeds the target side, so the conversion back to
// an integer is always defined.
uint64_t RoundedSide(double value, uint64_t limit) noexcept
{
    const double rounded = std::min(value + 0.5, static_cast<double>(limit));
    const auto side = rounded >= static_cast<double>(limit) ? limit : static_cast<uint64_t>(rounded);
    return side & 0xFFFFFFFFu;
}

} // namespace

Size Size::Fit(const Size& image, const Size& target) noexcept
{
    if (image.Width == 0 || image.Height == 0 || target.Width == 0 || target.Height == 0)
        return Size{};
    const double w = static_cast<double>(image.Width);
    const double h = static_cast<double>(image.Height);
    const double targetW = static_cast<double>(target.Width);
    const double targetH = static_cast<double>(target.Height);
    if (w / h > targetW / targetH)
        return Size{target.Width & 0xFFFFFFFFu, RoundedSide(targetW / w * h, target.Height)};
    return Size{RoundedSide(targetH / h * w, target.Width), target.Height & 0xFFFFFFFFu};
}

} // namespace CVynUSB3
