/*
 * Builds the shared camera list from the USB backend and answers lookups on it by family, index,
 * product ID and serial number. Names and serial numbers are upper-cased when the list is built,
 * and serial numbers are compared without regard to case, so values read back from a device match
 * the stored ones.
 */
#include "device/CameraList.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/CameraFamily.h"
#include "device/ProductTables.h"
#include "platform/usb/UsbBackend.h"

#include <cwctype>
#include <vector>

namespace CVynUSB3 {
namespace {

std::wstring_view CutAt(std::wstring_view text, std::wstring_view marker)
{
    const size_t found = text.find(marker);
    return found == std::wstring_view::npos ? text : text.substr(0, found);
}

wchar_t Upper(wchar_t c)
{
    // std::towupper follows the current C locale, so letters outside ASCII may map differently
    // under another locale.
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

} // namespace

String UpperCase(std::wstring_view text)
{
    std::wstring upper(text);
    for (wchar_t& c : upper)
        c = Upper(c);
    return String(upper);
}

String CameraNameOf(std::wstring_view description)
{
    // Each cut is at the first match of its marker: "ABC SuperSpeed Camera" gives "ABC" and "XY
    // Master" gives "XY".
    return UpperCase(CutAt(CutAt(description, L" SuperSpeed Camera"), L" Master"));
}

bool SameSerialNumber(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::shared_ptr<const CameraList> EnumerateCameras(Platform::UsbBackend& backend)
{
    return GuardAllocation([&] {
        const uint16_t vendorId = ProductTables::Current().GetVendorId();
        std::vector<DeviceInfo> found;
        for (const Platform::UsbDeviceEntry& entry : backend.ListDevices()) {
            if (entry.identity.vendorId != vendorId)
                continue;
            DeviceInfo info;
            info.DeviceNumber = entry.number;
            info.VendorId = entry.identity.vendorId;
            info.ProductId = entry.identity.productId;
            info.Name = CameraNameOf(entry.identity.description);
            info.SerialNumber = UpperCase(entry.identity.serialNumber);
            found.push_back(std::move(info));
        }
        // The entries are gathered first because the list is created with its final size and then
        // filled by index.
        auto list = std::make_shared<CameraList>(found.size());
        for (size_t i = 0; i < found.size(); ++i)
            (*list)[i] = std::move(found[i]);
        return list;
    });
}

ListedCamera FindListedCamera(const CameraList& list, uint32_t familyCode, int32_t index)
{
    int32_t members = 0;
    // A negative index ends the loop at once, so it always throws.
    for (size_t position = 0; position < list.Count() && index >= 0; ++position) {
        if (!IsOfFamily(familyCode, list[position].ProductId))
            continue;
        // Only family members are counted: with entries [member, non-member, member], index 1
        // gives position 2.
        if (members++ == index)
            return ListedCamera{position, list[position]};
    }
    throw ArgumentOutOfRangeException(L"Camera", L"Device index out of range.");
}

Array<String> CameraListTexts(const CameraList& list, uint32_t familyCode)
{
    // Two passes: the first sizes the array, the second fills it in list order.
    size_t members = 0;
    for (const DeviceInfo& info : list)
        members += IsOfFamily(familyCode, info.ProductId) ? 1 : 0;
    Array<String> texts(members);
    size_t i = 0;
    for (const DeviceInfo& info : list)
        if (IsOfFamily(familyCode, info.ProductId))
            texts[i++] = StringUtils::Format(L"%s s/n %s", info.Name, info.SerialNumber);
    return texts;
}

uint8_t FindListIndex(const CameraList& list, uint16_t productId, std::wstring_view serialNumber)
{
    // Only positions 0 to 254 are searched, since 255 is the not-found value.
    for (size_t position = 0; position < list.Count() && position < 255; ++position)
        if (list[position].ProductId == productId && SameSerialNumber(list[position].SerialNumber.View(), serialNumber))
            return static_cast<uint8_t>(position);
    return 255;
}

} // namespace CVynUSB3
