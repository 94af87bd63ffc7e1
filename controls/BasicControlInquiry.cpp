/*
 * Caches one feature's inquiry word. Refresh reads it from the camera only when the feature's bit
 * in the 64-bit presence mask is set. Capability queries lock the device, raise for an absent
 * feature and test one bit of the cached word. Presence comes from ControlPresence over the same
 * word.
 */
#include "controls/BasicControlInquiry.h"

#include "controls/FeatureRegisters.h"
#include "controls/FeatureTable.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

BasicControlInquiry::BasicControlInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex)
    : device_(device), name_(name), inquiryIndex_(inquiryIndex)
{
}

// The id is looked up in the feature table twice, once for the name and once for the index.
BasicControlInquiry::BasicControlInquiry(IMessenger* device, uint32_t featureId)
    : BasicControlInquiry(device, FeatureTable::Get(featureId).name, FeatureTable::Get(featureId).inquiryIndex)
{
}

bool BasicControlInquiry::IsPresent()
{
    auto lock = device_->Lock(true);
    return GetPresence().IsPresent();
}

ControlPresence BasicControlInquiry::GetPresence() const noexcept
{
    return ControlPresence::FromInquiryWord(inquiryWord_);
}

void BasicControlInquiry::EnsurePresent()
{
    if (!IsPresent())
        throw InvalidOperationException(StringUtils::Format(L"%s NOT available.", name_));
}

bool BasicControlInquiry::TestCapability(uint32_t bit)
{
    auto lock = device_->Lock(true);
    EnsurePresent();
    return (inquiryWord_ & bit) != 0;
}

bool BasicControlInquiry::GetReadCapability()
{
    return TestCapability(FeatureRegisters::Inquiry::kReadable);
}

bool BasicControlInquiry::GetOnOffCapability()
{
    return TestCapability(FeatureRegisters::Inquiry::kOnOff);
}

bool BasicControlInquiry::IsSequencerManaged()
{
    return TestCapability(FeatureRegisters::Inquiry::kSequencerManaged);
}

void BasicControlInquiry::Refresh(uint64_t presenceMask)
{
    auto lock = device_->Lock(true);
    // Cleared first so that an absent feature leaves a zero word: not present, and every
    // capability bit clear.
    inquiryWord_ = 0;
    if (FeatureRegisters::IsPresentInMask(presenceMask, inquiryIndex_))
        inquiryWord_ = device_->ReadQuadlet(GetInquiryAddress());
}

void BasicControlInquiry::RefreshFromDevice()
{
    auto lock = device_->Lock(true);
    Refresh(ReadFeaturePresenceMask(device_));
}

bool BasicControlInquiry::IsReadOnly()
{
    // The base reports no feature as read-only; the method is virtual for overrides.
    return false;
}

uint32_t BasicControlInquiry::GetInquiryAddress()
{
    return FeatureRegisters::InquiryAddress(inquiryIndex_);
}

void BasicControlInquiry::SetInquiryWord(uint32_t word)
{
    auto lock = device_->Lock(true);
    inquiryWord_ = word;
}

uint64_t BasicControlInquiry::ReadFeaturePresenceMask(IMessenger* device)
{
    auto lock = device->Lock(true);
    const uint64_t high = device->ReadQuadlet(FeatureRegisters::kPresenceMaskHigh);
    // high is already 64-bit, so the shift keeps its bits: high 0x1 and low 0x2 give 0x100000002.
    return high << 32 | device->ReadQuadlet(FeatureRegisters::kPresenceMaskLow);
}

} // namespace CVynUSB3
