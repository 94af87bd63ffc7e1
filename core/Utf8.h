#pragma once

#include <string>
#include <string_view>

namespace CVynUSB3::Utf8 {

// UTF-8 <-> wide (UTF-32) text, independent of the process locale.
// Invalid input never fails: a bad byte sequence decodes to U+FFFD, and a
// character outside Unicode (or a surrogate) encodes as U+FFFD.
std::string Encode(std::wstring_view text);
std::wstring Decode(std::string_view utf8);

// Decodes UTF-8 when the bytes are valid UTF-8, otherwise reads them as Latin-1.
std::wstring DecodeOrLatin1(std::string_view bytes);
bool IsValid(std::string_view bytes);

// Appends the leading ASCII bytes of `bytes` to `out`, widened many at a
// time, up to the first `stop` if one comes first; returns how many there
// were (the first byte not taken is >= 0x80 or `stop`). A stop byte >= 0x80
// stops nothing more than the default.
size_t AppendAscii(std::wstring& out, std::string_view bytes, char stop = '\x80');

} // namespace CVynUSB3::Utf8
