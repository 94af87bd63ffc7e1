/*
 * Maps each coding id to its display text, member name, half bytes per pixel, channel count and
 * colour flag through one table indexed by id. The instance accessors index the table directly,
 * because the constructors already refuse ids of kIdCount or more. The static HalfBytesPerPixel
 * and IsColorId check the range themselves and answer 0 or false beyond it. FromText scans the
 * table in id order.
 */
#include "imaging/ColorCoding.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

namespace {

struct CodingFacts {
    const wchar_t* text;
    const wchar_t* name;
    // Twice the bytes per pixel, so that 1.5-byte codings stay whole numbers: Mono 12 bit stores
    // 3.
    uint32_t halfBytesPerPixel;
    uint32_t channels;
    bool color;
};

// Row i describes Id i, so rows must stay in the order of the Id enum.
constexpr CodingFacts kFacts[ColorCoding::kIdCount] = {
    {L"Mono 8 bit", L"Mono8", 2, 1, false},
    {L"YUV 4:1:1", L"YUV411", 3, 4, true},
    {L"YUV 4:2:2", L"YUV422", 4, 4, true},
    {L"YUV 4:4:4", L"YUV444", 6, 4, true},
    {L"RGB 24 bit", L"RGB24", 6, 3, true},
    {L"Mono 16 bit", L"Mono16", 4, 1, false},
    {L"RGB 48 bit", L"RGB48", 12, 3, true},
    {L"Signed Mono 8 bit", L"SignedMono8", 2, 1, false},
    {L"Signed RGB 16 bit", L"SignedRGB48", 4, 3, true},
    {L"Raw 8 bit", L"Raw8", 2, 1, false},
    {L"Raw 16 bit", L"Raw16", 4, 1, false},
    {L"Mono 12 bit", L"Mono12", 3, 1, false},
    {L"Raw 12 bit", L"Raw12", 3, 1, false},
    {L"Float 32 bit", L"Float32", 8, 1, false},
    {L"BGR 24 bit", L"BGR24", 6, 3, true},
    {L"BGRA 32 bit", L"BGRA32", 8, 4, true},
    {L"ARGB 32 bit", L"ARGB32", 8, 4, true},
    {L"RGB 24 bit planar", L"RGB24Planar", 6, 3, true},
    {L"", L"Undefined", 0, 1, false},
};

} // namespace

const wchar_t* ColorCoding::GetText() const noexcept
{
    // No range check is needed: id_ always passed Checked on construction.
    return kFacts[id_].text;
}

ColorCoding ColorCoding::FromText(const wchar_t* text)
{
    // A null text skips the loop and throws. Otherwise the first row whose text matches wins.
    for (uint32_t id = 0; text != nullptr && id < kIdCount; ++id)
        if (std::wcscmp(text, kFacts[id].text) == 0)
            return ColorCoding(id);
    throw ArgumentException::FromSentence(L"Invalid ColorCoding id.");
}

const wchar_t* ColorCoding::GetName() const noexcept
{
    return kFacts[id_].name;
}

uint32_t ColorCoding::GetChannels() const noexcept
{
    return kFacts[id_].channels;
}

uint32_t ColorCoding::HalfBytesPerPixel(uint32_t id) noexcept
{
    // Ids past the table count as 0 bytes instead of reading outside kFacts.
    return id < kIdCount ? kFacts[id].halfBytesPerPixel : 0;
}

bool ColorCoding::IsColorId(uint32_t id) noexcept
{
    return id < kIdCount && kFacts[id].color;
}

// Kept out of line, so that the constexpr Checked only calls a declaration.
void ColorCoding::ThrowInvalidId()
{
    throw ArgumentException::FromSentence(L"Invalid ColorCoding id.");
}

} // namespace CVynUSB3
