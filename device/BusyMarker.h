#pragma once

#include "core/String.h"
#include "device/DeviceInfo.h"

#include <memory>

namespace CVynUSB3 {

namespace Platform {
class ExclusiveFileLock;
}

// The cross-process marker that a camera is in use by a try-open, named
// "%04x-%04x-%s-busy" of vendor ID, product ID and serial number. It belongs
// to the object that took it (not to a thread), so two device objects of one
// process exclude each other as two processes do; the kernel frees it when
// the holding process dies.
class BusyMarker {
public:
    static String NameOf(const DeviceInfo& camera);
    // Takes the marker without waiting; null when another holder has it. A
    // marker file that cannot be opened raises SystemErrorException "Error
    // creating handle".
    static std::unique_ptr<BusyMarker> TryTake(const String& name);
    // Whether another holder has the camera's marker (taken and let go at
    // once when it is free).
    static bool IsHeldElsewhere(const DeviceInfo& camera);
    ~BusyMarker();
    BusyMarker(const BusyMarker&) = delete;
    BusyMarker& operator=(const BusyMarker&) = delete;

    const String& GetName() const noexcept { return name_; }

private:
    BusyMarker(String name, std::unique_ptr<Platform::ExclusiveFileLock> lock) noexcept;

    String name_;
    std::unique_ptr<Platform::ExclusiveFileLock> lock_;
};

} // namespace CVynUSB3
