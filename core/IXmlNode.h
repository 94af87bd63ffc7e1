#pragma once

#include "core/List.h"
#include "core/XmlNode.h"

namespace CVynUSB3 {

// An object that saves itself into an element tree and loads itself back.
class IXmlNode {
public:
    virtual ~IXmlNode() = default;
    // Fills the children list of the element that holds this object.
    virtual void SaveXml(List<Xml::XmlNode>& children) = 0;
    // Reads the element's children; a null element changes nothing.
    virtual void LoadXml(const Xml::XmlNode* element) = 0;
};

} // namespace CVynUSB3
