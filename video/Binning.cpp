/*
 * Maps a binning-property text back to its value; only Centered's exact text is accepted, anything
 * else throws.
 */
#include "video/Binning.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

BinningProperty BinningPropertyFromText(const wchar_t* text)
{
    if (text != nullptr && std::wcscmp(text, BinningPropertyText(BinningProperty::Centered)) == 0)
        return BinningProperty::Centered;
    throw ArgumentException::FromSentence(L"Invalid BinningMode id.");
}

} // namespace CVynUSB3
