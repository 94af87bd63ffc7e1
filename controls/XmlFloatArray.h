#pragma once

#include "core/Array.h"
#include "core/XmlNode.h"

#include <cstddef>
#include <string_view>

namespace CVynUSB3::XmlFloatArray {

// Appends an element holding the floats as bytes: attribute "Binary"
// "true", "Size" the byte count, and the text the IEEE single-precision
// bytes, little-endian, as hexadecimal pairs.
void Append(Xml::XmlNode& parent, std::wstring_view name, const Array<float>& values);

// Reads an element written by Append, or one of decimal floats separated by
// white space. A binary array without "Size" raises "Error parsing XML
// array."; its floats are at most `capacity`, whatever "Size" claims, and
// bytes the text does not supply are 0. A token that is not a number raises
// "Error parsing XML element.".
Array<float> Read(const Xml::XmlNode& node, size_t capacity);

} // namespace CVynUSB3::XmlFloatArray
