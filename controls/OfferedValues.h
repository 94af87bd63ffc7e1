#pragma once

#include "core/Array.h"

namespace CVynUSB3 {

// Whether the camera offers `value` among `offers`.
template <class Value, class Offer>
bool IsOffered(const Array<Offer>& offers, Value value)
{
    for (const Offer& offer : offers)
        if (offer == value)
            return true;
    return false;
}

// Whether a setter takes `value` where the camera offers `offers` and holds
// `held`. A camera may hold a value that it does not offer (a power-on
// default, or one set by other means); setting that value again changes
// nothing, so it is taken, and settings read from the camera load back into
// it. Any other value must be offered.
template <class Value, class Offer>
bool IsOfferedOrHeld(const Array<Offer>& offers, Value value, Value held)
{
    return value == held || IsOffered(offers, value);
}

} // namespace CVynUSB3
