#pragma once

#include "VynUSB3/Interfaces/IFlashCapable.h"
#include "VynUSB3/Interfaces/IXmlCapable.h"

namespace VynUSB3::Interfaces {

// The camera's user sets in its flash (IFlashCapable), and its settings in
// a user-configuration file (IXmlCapable).
class IUserConfig : public virtual IFlashCapable, public virtual IXmlCapable {
public:
#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/UserConfig.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
