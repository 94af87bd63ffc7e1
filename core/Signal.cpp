/*
 * Set and Reset cast the handle's kernel object to the event made in the constructor, each passing
 * its own error context.
 */
#include "core/Signal.h"

#include "platform/os/Waitable.h"

namespace CVynUSB3 {

Signal::Signal(bool autoReset, bool initiallySet)
    : WaitHandle(MakeKernelObject<Platform::WaitableEvent>(autoReset, initiallySet))
{
}

void Signal::Set()
{
    static_cast<Platform::WaitableEvent&>(Handle(L"Error setting signal")).Set();
}

void Signal::Reset()
{
    static_cast<Platform::WaitableEvent&>(Handle(L"Error resetting signal")).Reset();
}

} // namespace CVynUSB3
