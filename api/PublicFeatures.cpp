// The camera facade's feature members (lists Features.inc and
// FeatureInquiry.inc).

#include "VynUSB3/GenericCamera.h"

#include "api/FeatureMembers.h"
#include "api/Forwarding.h"

namespace VynUSB3 {

// Each list entry expands through these macros into a GenericCamera member, and custom entries
// call the helper built from the facade's state.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, Detail::FeatureMembersOf(*state_), ret, name, params, args)
// Events expand to nothing here, so the two lists add only members to the facade.
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
