// The camera facade's device members: register access, the streaming
// settings and bandwidth limits, and the over-temperature monitor.

#include "VynUSB3/GenericCamera.h"

#include "api/DeviceMembers.h"
#include "api/Forwarding.h"
#include "api/PublicDeviceConversions.h"

namespace VynUSB3 {

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, Detail::DeviceMembers(*state_), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
