#include "device/CameraListMutex.h"

#include "core/Exception.h"
#include "core/Mutex.h"

#include <new>

namespace CVynUSB3 {
namespace {

// Built by the load order, so it needs no construction of its own.
alignas(Mutex) unsigned char gStorage[sizeof(Mutex)];
constinit Mutex* gMutex = nullptr;

} // namespace

void StartCameraListMutex()
{
    gMutex = new (gStorage) Mutex(LockRank::CameraListMutex);
}

void StopCameraListMutex() noexcept
{
    if (gMutex != nullptr)
        gMutex->~Mutex();
    gMutex = nullptr;
}

Mutex& CameraListMutex()
{
    if (gMutex == nullptr)
        ThrowOutOfMemory();
    return *gMutex;
}

} // namespace CVynUSB3
