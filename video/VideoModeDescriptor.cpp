/*
 * Formats a partial-scan mode descriptor as its number and largest width by height.
 */
#include "video/VideoModeDescriptor.h"

#include "core/StringUtils.h"

namespace CVynUSB3 {

String VideoModeDescriptor::ToString() const
{
    return StringUtils::Format(L"Mode %d (%d x %d)", mode_, maxImageSizeX_, maxImageSizeY_);
}

} // namespace CVynUSB3
