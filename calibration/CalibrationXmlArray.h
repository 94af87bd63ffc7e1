#pragma once

#include "core/XmlNode.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace CVynUSB3::CalibrationXmlArray {

// Appends an element of the array's bytes in memory order: attribute
// "Binary" "true", "Size" the byte count, the text two lower-case
// hexadecimal digits per byte, separated by single spaces.
void AppendBinary(List<Xml::XmlNode>& children, std::wstring_view name, std::span<const uint8_t> bytes);

// An array read from an element in the binary form ("Size" bytes, zero
// where the text ends early; each token's low 8 bits make a byte) or in the
// plain form (decimal numbers separated by white space). Arrays are at
// most `capacity` values: a longer one raises the argument error for
// `argumentName` "Array length must be <capacity>." before anything of its
// size is allocated. Binary without "Size": "Error parsing XML array."; a
// token that is not a number: "Error parsing XML element.".
std::vector<uint16_t> ReadWords(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName);
std::vector<double> ReadDoubles(const Xml::XmlNode& node, size_t capacity, const wchar_t* argumentName);

} // namespace CVynUSB3::CalibrationXmlArray
