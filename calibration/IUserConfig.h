#pragma once

#include "calibration/IFlashCapable.h"
#include "core/IXmlCapable.h"

namespace CVynUSB3 {

// The camera's user sets in its flash, and its settings in a
// user-configuration file.
class IUserConfig : public virtual IXmlCapable, public virtual IFlashCapable {
public:
    virtual bool GetAvailable() = 0;
};

} // namespace CVynUSB3
