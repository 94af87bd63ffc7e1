/*
 * Builds the defect pixel correction control on its fixed inquiry index.
 */
#include "controls/DefectPixelCorrectionControl.h"

namespace CVynUSB3 {

DefectPixelCorrectionControl::DefectPixelCorrectionControl(IMessenger* device)
    : ControlAndInquiry(device, L"DefectPixelCorrection", kInquiryIndex)
{
}

} // namespace CVynUSB3
