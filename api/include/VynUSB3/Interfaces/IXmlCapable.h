#pragma once

#include <string>

namespace VynUSB3::Interfaces {

// Settings saved to and loaded from an XML file.
class IXmlCapable {
public:
    virtual ~IXmlCapable() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
