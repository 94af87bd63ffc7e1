/*
 * Builds the black-level offset as a control carrying its own inquiry, named BlackLevelOffset at
 * index 30.
 */
#include "controls/BlackLevelOffsetControl.h"

namespace CVynUSB3 {

BlackLevelOffsetControl::BlackLevelOffsetControl(IMessenger* device)
    : ControlAndInquiry(device, L"BlackLevelOffset", kInquiryIndex)
{
}

} // namespace CVynUSB3
