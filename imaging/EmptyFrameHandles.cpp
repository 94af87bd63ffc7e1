/*
 * Keeps the two process-wide empty handles in static raw storage. StartEmptyFrameHandles builds
 * them with placement new, and StopEmptyFrameHandles destroys them explicitly. The accessors throw
 * out of memory while the pointers are null, which is before start or after stop.
 */
#include "imaging/EmptyFrameHandles.h"

#include "core/Exception.h"
#include "imaging/BufferPtr.h"
#include "imaging/BufferSharedPtr.h"

#include <new>

namespace CVynUSB3 {
namespace {

// Built by the load order, so they need no construction of their own.
alignas(BufferSharedPtr) unsigned char gSharedStorage[sizeof(BufferSharedPtr)];
alignas(BufferPtr) unsigned char gHandleStorage[sizeof(BufferPtr)];
// Constant-initialised to null, so the accessors see "not built" whatever the static
// initialisation order.
constinit BufferSharedPtr* gShared = nullptr;
constinit BufferPtr* gHandle = nullptr;

} // namespace

void StartEmptyFrameHandles()
{
    gShared = new (gSharedStorage) BufferSharedPtr();
    gHandle = new (gHandleStorage) BufferPtr();
}

void StopEmptyFrameHandles() noexcept
{
    // The null checks let stop run without a prior start, or twice.
    if (gHandle != nullptr)
        gHandle->~BufferPtr();
    if (gShared != nullptr)
        gShared->~BufferSharedPtr();
    gHandle = nullptr;
    gShared = nullptr;
}

const BufferSharedPtr& EmptyBufferSharedPtr()
{
    if (gShared == nullptr)
        ThrowOutOfMemory();
    return *gShared;
}

const BufferPtr& EmptyBufferPtr()
{
    if (gHandle == nullptr)
        ThrowOutOfMemory();
    return *gHandle;
}

} // namespace CVynUSB3
