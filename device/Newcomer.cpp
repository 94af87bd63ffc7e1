/*
 * Scans the new list from its last entry down and returns the first one whose product ID and
 * serial number match no entry of the old list. It returns no value when every entry was already
 * listed.
 */
#include "device/Newcomer.h"

#include "device/CameraList.h"

namespace CVynUSB3 {

std::optional<DeviceInfo> FindNewcomer(const CameraList& before, const CameraList& after)
{
    for (size_t i = after.Count(); i-- > 0;) {
        const DeviceInfo& entry = after[i];
        bool listedBefore = false;
        for (const DeviceInfo& old : before)
            listedBefore = listedBefore || (old.ProductId == entry.ProductId &&
                                            SameSerialNumber(old.SerialNumber.View(), entry.SerialNumber.View()));
        if (!listedBefore)
            return entry;
    }
    return std::nullopt;
}

} // namespace CVynUSB3
