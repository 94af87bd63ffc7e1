/*
 * Creates and tests the cross-process busy markers that keep one camera from being opened by two
 * holders at once. Each marker owns an exclusive file lock for as long as the object lives.
 */
#include "device/BusyMarker.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "core/SystemError.h"
#include "platform/os/ExclusiveFileLock.h"

namespace CVynUSB3 {

String BusyMarker::NameOf(const DeviceInfo& camera)
{
    // E.g. vendor 0x1a2b, product 0x10 and serial "X1" give "1a2b-0010-X1-busy".
    return StringUtils::Format(L"%04x-%04x-%s-busy", camera.VendorId, camera.ProductId, camera.SerialNumber);
}

bool BusyMarker::IsHeldElsewhere(const DeviceInfo& camera)
{
    // A marker taken here is destroyed at once, so testing a free camera leaves it free.
    return TryTake(NameOf(camera)) == nullptr;
}

std::unique_ptr<BusyMarker> BusyMarker::TryTake(const String& name)
{
    int error = 0;
    std::unique_ptr<Platform::ExclusiveFileLock> lock =
        GuardAllocation([&] { return Platform::ExclusiveFileLock::TryTake(name.ToUtf8(), error); });
    // Null with error 0 means another holder has the lock; a nonzero error means the lock could
    // not be made.
    if (lock == nullptr) {
        if (error != 0)
            throw SystemErrorException(error, L"Error creating handle");
        return nullptr;
    }
    return GuardAllocation([&] { return std::unique_ptr<BusyMarker>(new BusyMarker(name, std::move(lock))); });
}

BusyMarker::BusyMarker(String name, std::unique_ptr<Platform::ExclusiveFileLock> lock) noexcept
    : name_(std::move(name)), lock_(std::move(lock))
{
}

BusyMarker::~BusyMarker() = default;

} // namespace CVynUSB3
