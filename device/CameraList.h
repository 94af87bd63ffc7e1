#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "device/DeviceInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace CVynUSB3 {

namespace Platform {
class UsbBackend;
}

// A new camera list from the backend's present devices: those of the
// maker's vendor ID, with the name taken from the device description (cut at
// " SuperSpeed Camera", then at " Master", upper-cased) and the serial
// number upper-cased. Devices are never refused for what their strings say.
std::shared_ptr<const CameraList> EnumerateCameras(Platform::UsbBackend& backend);

// The camera name a device description gives.
String CameraNameOf(std::wstring_view description);
String UpperCase(std::wstring_view text);
// Serial numbers match whatever their case: the list holds them upper-cased,
// the USB strings as the device reports them.
bool SameSerialNumber(std::wstring_view a, std::wstring_view b);

struct ListedCamera {
    size_t position = 0; // in the whole list
    DeviceInfo info;
};

// The index-th entry that the family accepts; ArgumentOutOfRangeException
// "Camera", "Device index out of range." when there is none.
ListedCamera FindListedCamera(const CameraList& list, uint32_t familyCode, int32_t index);

// "%s s/n %s" of name and serial number for each entry the family accepts.
Array<String> CameraListTexts(const CameraList& list, uint32_t familyCode);

// The position of the entry of that product ID and serial number, 255 when
// there is none.
uint8_t FindListIndex(const CameraList& list, uint16_t productId, std::wstring_view serialNumber);

} // namespace CVynUSB3
