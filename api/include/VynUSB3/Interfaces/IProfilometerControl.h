#pragma once

#include <cstdint>
#include <vector>

namespace VynUSB3::Interfaces {

// A profilometer camera's profile settings: an upper threshold, a lower
// threshold on each side of a split column, and a precision. After the
// camera is disposed every member raises InvalidOperationException "The
// camera object has been disposed.".
class IProfilometerControl {
public:
    virtual ~IProfilometerControl() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/ProfilometerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
