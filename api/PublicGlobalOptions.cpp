// The process-wide options: each listed member forwards to the library's
// own option of the same name, inside the one error translation.

#include "VynUSB3/GlobalOptions.h"

#include "api/Forwarding.h"
#include "core/GlobalOptions.h"

namespace VynUSB3::Detail {

// What the options' list entries reach: the library's options, which are
// static like the public ones and need no state.
struct ProcessWide {};
inline CVynUSB3::GlobalOptions TargetOptions(ProcessWide) noexcept
{
    return {};
}

} // namespace VynUSB3::Detail

namespace VynUSB3 {

#define VYN_MEMBER(target, ret, name, params, args)                                                                  \
    VYN_FORWARD_MEMBER_ON(GlobalOptions, Detail::ProcessWide{}, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/GlobalOptions.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
