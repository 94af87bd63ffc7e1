#pragma once

#include "core/XmlNode.h"

#include <string>
#include <string_view>

namespace CVynUSB3::Xml {

// The settings-file format: a declaration line, then the elements, two spaces
// of indentation per depth, every line ended by CR LF, texts in UTF-8.

// Writes the document, replacing the file. "Cannot open file %s for
// writing." when it cannot be created; "Error writing file %s." when the
// data cannot be stored completely.
void WriteFile(const XmlDocument& document, const wchar_t* path);
// The bytes WriteFile would store.
std::string WriteText(const XmlDocument& document);

// Appends the file's top-level elements to the document. "Cannot open file %s
// for reading." when it cannot be read; "Error parsing XML file." on any
// syntax error, leaving the elements read before it in the document.
// Texts are read as UTF-8; a text that is not valid UTF-8 is read as Latin-1.
void ReadFile(XmlDocument& document, const wchar_t* path);
void ReadText(XmlDocument& document, std::string_view bytes);

// Elements nested deeper than this are refused as a syntax error, so that a
// hostile file cannot exhaust the stack.
inline constexpr unsigned kMaxElementDepth = 256;

} // namespace CVynUSB3::Xml
