/*
 * Builds the register images of simulated image features. Each of the three factories packs a
 * range, a start value and capability bits into an inquiry word, plus either the control word or
 * the absolute block. Typical combines them into a small ready-made camera set, and then edits
 * control words where a feature needs a second value or its On bit.
 */
#include "sim/SimFeature.h"

#include <bit>

namespace CVynUSB3::Sim {

using namespace FeatureRegister;

// With no explicit offset, each block lands 16 bytes per index into AbsoluteArea. For index 3,
// (0x2000 + 48) / 4 = 0x80C, and BlockAddressOfOffset turns that back into 0xF0F02030.
uint32_t SimFeature::GetAbsoluteOffset() const noexcept
{
    // 0x003C0000 · 4 vanishes in the low 16 bits, as the cameras' offsets do.
    return absoluteOffset.value_or(0x003C0000u | ((AbsoluteArea & 0xFFFFu) + 16u * index) / 4u);
}

SimFeature SimFeature::Integer(uint8_t index, uint32_t minimum, uint32_t maximum, uint32_t value,
                               uint32_t capabilities)
{
    SimFeature feature;
    feature.index = index;
    // Only capability bits 29..24 are kept. The minimum goes to bits 23..12 and the maximum to
    // 11..0, so any range wider than 12 bits loses its high bits.
    feature.inquiry = PresenceInteger | (capabilities & 0x3F000000u) | (minimum & 0xFFF) << 12 | (maximum & 0xFFF);
    feature.control = value & ValueMask;
    feature.autoTarget = maximum & 0xFFF;
    // The one-push result is the midpoint of the range: 0..1023 settles on 511.
    feature.onePushResult = (minimum + maximum) / 2 & 0xFFF;
    return feature;
}

SimFeature SimFeature::IntegerInBlock(uint8_t index, uint32_t minimum, uint32_t maximum, uint32_t value,
                                      uint32_t capabilities)
{
    SimFeature feature;
    feature.index = index;
    feature.inquiry = PresenceIntegerBlock | (capabilities & 0x3F000000u);
    feature.absoluteMinimum = minimum;
    feature.absoluteMaximum = maximum;
    feature.absoluteValue = value;
    feature.autoTarget = maximum;
    // Half the span is added to the minimum rather than halving the sum, so the range
    // 0..0xFFFFFFFF gives 0x7FFFFFFF without overflowing 32 bits.
    feature.onePushResult = minimum + (maximum - minimum) / 2;
    return feature;
}

SimFeature SimFeature::Float(uint8_t index, float minimum, float maximum, float value, uint32_t capabilities)
{
    SimFeature feature;
    feature.index = index;
    feature.inquiry = PresenceFloat | (capabilities & 0x3F000000u);
    feature.absoluteMinimum = std::bit_cast<uint32_t>(minimum);
    feature.absoluteMaximum = std::bit_cast<uint32_t>(maximum);
    feature.absoluteValue = std::bit_cast<uint32_t>(value);
    feature.autoTarget = std::bit_cast<uint32_t>(maximum);
    feature.onePushResult = std::bit_cast<uint32_t>(minimum + (maximum - minimum) / 2);
    return feature;
}

std::vector<SimFeature> SimFeature::Typical()
{
    const uint32_t manual = Readable | Writable;
    SimFeature whiteBalance = Integer(3, 0, 1023, 512, manual | AutoCapable | OnePushCapable | OnOffCapable);
    // Puts the second white-balance value, 600, into bits 23..12 and turns the feature on.
    whiteBalance.control |= 600u << 12 | On;
    SimFeature gamma = Integer(6, 40, 100, 45, manual | OnOffCapable);
    gamma.control |= On;
    return {
        Integer(0, 0, 255, 16, manual),
        Integer(2, 0, 0, 3, Readable),
        whiteBalance,
        gamma,
        Float(7, 0.00001f, 10.0f, 0.01f, manual | AutoCapable),
        Integer(8, 0, 4095, 100, manual),
        Float(11, 0.0f, 0.0f, 42.5f, Readable),
        IntegerInBlock(32, 0, 0xFFFFFFFF, 1234, Readable),
    };
}

} // namespace CVynUSB3::Sim
