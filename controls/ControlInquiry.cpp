/*
 * Reads a feature's full inquiry and serves its capabilities, range and absolute-block address
 * from that cache. Refresh runs the base refresh and then, for a present feature, reads the block
 * address and sets the range. Until a refresh fills them, the range getters return the initial 0
 * and 0xFFFFFFFF. Most accessors take the device lock here, though the capability tests take none.
 * The range getters check presence and integer-or-float kind before they answer, and the float
 * getters turn the stored bits into floats.
 */
#include "controls/ControlInquiry.h"

#include "controls/ControlValueRules.h"
#include "controls/FeatureRegisters.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace Inquiry = FeatureRegisters::Inquiry;

ControlInquiry::ControlInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex)
    : BasicControlInquiry(device, name, inquiryIndex)
{
}

ControlInquiry::ControlInquiry(IMessenger* device, uint32_t featureId) : BasicControlInquiry(device, featureId) {}

void ControlInquiry::Refresh(uint64_t presenceMask)
{
    // Held across the base refresh and the reads below, so the word, block address and range all
    // come from one pass.
    auto lock = device_->Lock(true);
    BasicControlInquiry::Refresh(presenceMask);
    if (!IsPresent())
        return;
    const bool absolute = (inquiryWord_ & Inquiry::kAbsolute) != 0;
    // Only an absolute feature rereads its block address; any other feature keeps the previous
    // one.
    if (absolute)
        absoluteRegisterAddress_ = FeatureRegisters::AbsoluteBlockAddress(
            device_->ReadQuadlet(FeatureRegisters::AbsoluteOffsetAddress(inquiryIndex_)));
    if ((inquiryWord_ & Inquiry::kWritable) != 0) {
        if (absolute) {
            // These are raw quadlets: for a float control they are the float bits that GetMinFloat
            // and GetMaxFloat reinterpret.
            minimum_ = device_->ReadQuadlet(absoluteRegisterAddress_ + FeatureRegisters::kAbsoluteMinimum);
            maximum_ = device_->ReadQuadlet(absoluteRegisterAddress_ + FeatureRegisters::kAbsoluteMaximum);
        } else {
            minimum_ = Inquiry::MinimumOf(inquiryWord_);
            maximum_ = Inquiry::MaximumOf(inquiryWord_);
        }
        return;
    }
    // A feature that is not writable gets a fixed range by storage kind; for example, a plain
    // integer feature gets 0..0xFFF.
    minimum_ = 0;
    if (!absolute) {
        maximum_ = ControlValueRules::kReadOnlyIntegerMaximum;
    } else if (!GetPresence().IsFloat()) {
        maximum_ = ControlValueRules::kReadOnlyAbsoluteMaximum;
    } else {
        // Both are float bit patterns, so the float getters report the smallest normal float and
        // the largest finite one.
        maximum_ = ControlValueRules::kReadOnlyFloatMaximumBits;
        minimum_ = ControlValueRules::kReadOnlyFloatMinimumBits;
    }
}

bool ControlInquiry::IsReadOnly()
{
    auto lock = device_->Lock(true);
    // There is no presence check here beyond what the capability tests make.
    return GetReadCapability() && !GetWriteCapability();
}

bool ControlInquiry::GetAutoCapability()
{
    return TestCapability(Inquiry::kAuto);
}

bool ControlInquiry::GetWriteCapability()
{
    return TestCapability(Inquiry::kWritable);
}

bool ControlInquiry::GetOnePushCapability()
{
    return TestCapability(Inquiry::kOnePush);
}

bool ControlInquiry::IsFloat()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    return GetPresence().IsFloat();
}

void ControlInquiry::EnsureInteger()
{
    if (GetPresence().IsFloat())
        throw InvalidOperationException(L"Float control: please use float accessor methods.");
}

void ControlInquiry::EnsureFloat()
{
    if (!GetPresence().IsFloat())
        throw InvalidOperationException(L"Integer control: please use int accessor methods.");
}

uint32_t ControlInquiry::GetMax()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureInteger();
    return maximum_;
}

uint32_t ControlInquiry::GetMin()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureInteger();
    return minimum_;
}

float ControlInquiry::GetMaxFloat()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureFloat();
    return ControlValueRules::FloatFromBits(maximum_);
}

float ControlInquiry::GetMinFloat()
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    EnsureFloat();
    return ControlValueRules::FloatFromBits(minimum_);
}

bool ControlInquiry::HasAbsoluteRegister()
{
    auto lock = device_->Lock(true);
    return (inquiryWord_ & Inquiry::kAbsolute) != 0;
}

uint32_t ControlInquiry::GetAbsoluteRegisterAddress()
{
    auto lock = device_->Lock(true);
    return absoluteRegisterAddress_;
}

// There is no presence or kind check, and a later refresh of a present feature overwrites this
// value.
void ControlInquiry::SetMax(uint32_t maximum)
{
    auto lock = device_->Lock(true);
    maximum_ = maximum;
}

} // namespace CVynUSB3
