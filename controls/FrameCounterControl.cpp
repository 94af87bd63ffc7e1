/*
 * Builds the frame-counter control on ControlAndInquiry, passing the device, its name and inquiry
 * index 14.
 */
#include "controls/FrameCounterControl.h"

namespace CVynUSB3 {

FrameCounterControl::FrameCounterControl(IMessenger* device)
    : ControlAndInquiry(device, L"FrameCounter", kInquiryIndex)
{
}

} // namespace CVynUSB3
