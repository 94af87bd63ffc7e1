/*
 * Joins an inquiry and its control in one object. The control is given this object's own inquiry
 * base. A combined Refresh(mask) re-reads the inquiry and, when the feature is present, the
 * control.
 */
#include "controls/ControlAndInquiry.h"

#include "device/IMessenger.h"

namespace CVynUSB3 {

BasicControlAndInquiry::BasicControlAndInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex)
    : BasicControlInquiry(device, name, inquiryIndex), BasicControl(device, this)
{
}

void BasicControlAndInquiry::Refresh(uint64_t presenceMask)
{
    auto lock = BasicControlInquiry::device_->Lock(true);
    BasicControlInquiry::Refresh(presenceMask);
    if (IsPresent())
        Refresh();
}

void BasicControlAndInquiry::RefreshFromDevice()
{
    IMessenger* device = BasicControlInquiry::device_;
    auto lock = device->Lock(true);
    Refresh(ReadFeaturePresenceMask(device));
}

ControlAndInquiry::ControlAndInquiry(IMessenger* device, const String& name, uint8_t inquiryIndex)
    : ControlInquiry(device, name, inquiryIndex), Control(device, this)
{
}

void ControlAndInquiry::Refresh(uint64_t presenceMask)
{
    auto lock = ControlInquiry::device_->Lock(true);
    ControlInquiry::Refresh(presenceMask);
    if (IsPresent())
        Refresh();
}

void ControlAndInquiry::RefreshFromDevice()
{
    IMessenger* device = ControlInquiry::device_;
    auto lock = device->Lock(true);
    Refresh(ReadFeaturePresenceMask(device));
}

} // namespace CVynUSB3
