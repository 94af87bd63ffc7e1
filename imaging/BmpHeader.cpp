/*
 * Builds the 54-byte BMP file and info header, plus an optional palette, for an image descriptor.
 * ChoosePalette decides per call whether a palette is written: none for colour codings, the
 * caller's for monochrome when it is non-empty, else the grey ramp. BmpHeaderSizeFor,
 * WriteBmpHeader and BuildBmpHeader all go through it, so the size they compute and the bytes they
 * write agree. Fields are stored little-endian, and sizes that do not fit the 32-bit fields raise
 * errors.
 */
#include "imaging/BmpHeader.h"

#include "core/Exception.h"
#include "imaging/LittleEndian.h"

#include <cstring>
#include <limits>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;

// Example: i = 128 gives 0xFF808080, equal blue, green and red with 255 in the top byte.
uint32_t GreyEntry(uint32_t i) noexcept { return i | i << 8 | i << 16 | 0xFF000000u; }

// The palette actually stored for this descriptor: null for none, or the
// given one; `grey` tells that the automatic grey palette applies.
const Array<uint32_t>* ChoosePalette(const ImageDescriptor& descriptor, const Array<uint32_t>* palette, bool& grey)
{
    grey = false;
    if (descriptor.ColorCoding.IsColor())
        return nullptr;
    // Oversized palettes are rejected before any size is computed, so a header size never counts
    // more than 256 entries.
    if (palette != nullptr && palette->Count() > kBmpGreyPaletteEntries)
        throw ArgumentException(L"palette", L"a BMP palette holds at most 256 entries.");
    if (palette != nullptr && palette->Count() > 0)
        return palette;
    // An absent or empty palette on monochrome output means the grey ramp, signalled through grey
    // rather than returned, so no array is built for it.
    grey = true;
    return nullptr;
}

size_t PaletteEntries(const Array<uint32_t>* chosen, bool grey)
{
    return grey ? kBmpGreyPaletteEntries : chosen != nullptr ? chosen->Count() : 0;
}

[[noreturn]] void ThrowTooLarge()
{
    throw ArgumentOutOfRangeException(L"descriptor", L"the image is too large for a BMP file.");
}

} // namespace

size_t BmpHeaderSize(size_t paletteEntries) noexcept { return kBmpBaseHeaderSize + 4 * paletteEntries; }

size_t BmpHeaderSize(bool hasPalette) noexcept
{
    return BmpHeaderSize(hasPalette ? kBmpGreyPaletteEntries : size_t{0});
}

Array<uint32_t> MakeGreyPalette()
{
    Array<uint32_t> palette(kBmpGreyPaletteEntries);
    for (uint32_t i = 0; i < kBmpGreyPaletteEntries; ++i)
        palette[i] = GreyEntry(i);
    return palette;
}

size_t BmpHeaderSizeFor(const ImageDescriptor& descriptor, const Array<uint32_t>* palette)
{
    bool grey = false;
    const Array<uint32_t>* chosen = ChoosePalette(descriptor, palette, grey);
    return BmpHeaderSize(PaletteEntries(chosen, grey));
}

size_t WriteBmpHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor,
                      const Array<uint32_t>* palette)
{
    using LittleEndian::Put16;
    using LittleEndian::Put32;

    bool grey = false;
    const Array<uint32_t>* chosen = ChoosePalette(descriptor, palette, grey);
    const size_t entries = PaletteEntries(chosen, grey);
    const size_t headerSize = BmpHeaderSize(entries);
    if (destination.size() < headerSize)
        throw InvalidOperationException(L"Destination size insufficient.");

    constexpr uint64_t kLargestSigned = std::numeric_limits<int32_t>::max();
    constexpr uint64_t kLargestUnsigned = std::numeric_limits<uint32_t>::max();
    // Width and height go into signed 32-bit fields and the file size into an unsigned one;
    // checking BodySize against the maximum less headerSize keeps headerSize + BodySize within
    // 2^32 - 1.
    if (descriptor.Width > kLargestSigned || descriptor.Height > kLargestSigned ||
        descriptor.BodySize > kLargestUnsigned - headerSize)
        ThrowTooLarge();

    const ColorCoding coding = descriptor.ColorCoding;
    const uint32_t planes = coding.GetPlanes();
    // Example: a coding of 6 half bytes per pixel on one plane gives 8 x (6 / 2) = 24 bits; 2 half
    // bytes give 8.
    const uint32_t bitsPerPixel = 8 * (coding.GetHalfBytesPerPixel() / (2 * planes));
    const auto height = static_cast<int32_t>(descriptor.Height);

    uint8_t* at = destination.data();
    // Zeroing first leaves the reserved words, the compression field (uncompressed) and the
    // resolution fields at 0.
    std::memset(at, 0, kBmpBaseHeaderSize);
    at[0] = 'B';
    at[1] = 'M';
    Put32(at + 2, static_cast<uint32_t>(headerSize + descriptor.BodySize));
    Put32(at + 10, static_cast<uint32_t>(headerSize));
    Put32(at + 14, kInfoHeaderSize);
    Put32(at + 18, static_cast<uint32_t>(descriptor.Width));
    // BMP reads a positive height as bottom row first and a negative one as top row first, so 480
    // rows stored top first are written as -480.
    Put32(at + 22, static_cast<uint32_t>(descriptor.BitmapLineOrder == LineOrder::BottomToTop ? height : -height));
    Put16(at + 26, static_cast<uint16_t>(planes));
    Put16(at + 28, static_cast<uint16_t>(bitsPerPixel));
    Put32(at + 34, static_cast<uint32_t>(descriptor.BodySize));
    // The colours-used field holds the entries actually written: 256 for the grey ramp, the
    // caller's count, or 0.
    Put32(at + 46, static_cast<uint32_t>(entries));

    uint8_t* entry = at + kBmpBaseHeaderSize;
    for (size_t i = 0; i < entries; ++i, entry += 4)
        Put32(entry, grey ? GreyEntry(static_cast<uint32_t>(i)) : (*chosen)[i]);
    return headerSize;
}

size_t WriteBmpHeader(std::span<uint8_t> destination, const ImageDescriptor& descriptor)
{
    return WriteBmpHeader(destination, descriptor, nullptr);
}

Array<uint8_t> BuildBmpHeader(const ImageDescriptor& descriptor, const Array<uint32_t>* palette)
{
    // Sized by the same palette choice WriteBmpHeader makes, so its size check passes and the
    // header fills the array exactly.
    Array<uint8_t> header(BmpHeaderSizeFor(descriptor, palette));
    WriteBmpHeader(std::span<uint8_t>(header.Data(), header.Count()), descriptor, palette);
    return header;
}

} // namespace CVynUSB3
