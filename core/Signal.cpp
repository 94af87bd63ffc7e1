#include "core/Signal.h"

#include "platform/os/Waitable.h"

namespace CVynUSB3 {

Signal::Signal(bool autoReset, bool initiallySet)
    : WaitHandle(MakeKernelObject<Platform::Event>(autoReset, initiallySet))
{
}

void Signal::Set()
{
    static_cast<Platform::Event&>(Handle(L"Error setting signal")).Set();
}

void Signal::Reset()
{
    static_cast<Platform::Event&>(Handle(L"Error resetting signal")).Reset();
}

} // namespace CVynUSB3
