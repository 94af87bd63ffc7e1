#pragma once

#include <cstdint>

namespace CVynUSB3 {

struct Size {
    uint64_t Width = 0;
    uint64_t Height = 0;

    // The largest size with the image's aspect ratio that fits the target,
    // rounded to whole pixels; each side keeps its low 32 bits. An image or
    // target with a zero side gives 0 x 0.
    static Size Fit(const Size& image, const Size& target) noexcept;

    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace CVynUSB3
