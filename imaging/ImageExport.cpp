/*
 * Runs both BMP and TIFF exports through one pair of helpers, parameterised by a Layout: the
 * accepted stored format, a header-size function and a header writer. SizeOf gives the byte count.
 * Export checks the destination against it, then either copies a stored frame's header and body,
 * or writes a fresh header and has the caller's convert fill the body of a raw frame. The public
 * functions only choose kBitmap or kTiff. ToBitmapArray sizes a new array with BitmapBytesSize and
 * fills it with ToBitmapBytes.
 */
#include "imaging/ImageExport.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "imaging/BmpHeader.h"
#include "imaging/TiffHeader.h"

#include <cstdint>
#include <cstring>

namespace CVynUSB3 {

namespace {

[[noreturn]] void ThrowUnexpectedFormat(ImageFormat format)
{
    throw InvalidOperationException(StringUtils::Format(L"Unexpected input buffer format: %s.", ToText(format)));
}

// The one file layout (besides Raw) that an export accepts.
struct Layout {
    ImageFormat format;
    size_t (*headerSize)(const ImageDescriptor& output);
    size_t (*writeHeader)(std::span<uint8_t> destination, const ImageDescriptor& output);
};

size_t BmpSize(const ImageDescriptor& output) { return BmpHeaderSizeFor(output); }
size_t BmpWrite(std::span<uint8_t> destination, const ImageDescriptor& output)
{
    return WriteBmpHeader(destination, output);
}
// The TIFF header size depends only on whether the output coding is monochrome.
size_t TiffSize(const ImageDescriptor& output) { return TiffHeaderSize(output.ColorCoding.IsMonochromatic()); }

constexpr Layout kBitmap{ImageFormat::Bitmap, BmpSize, BmpWrite};
constexpr Layout kTiff{ImageFormat::Tiff, TiffSize, WriteTiffHeader};

size_t SizeOf(const Layout& layout, const StoredImage& image, const ImageDescriptor& output, bool withHeader)
{
    // A raw frame's size comes from the output descriptor, not from the stored bytes.
    if (image.format == ImageFormat::Raw) {
        const size_t header = withHeader ? layout.headerSize(output) : 0;
        // No memory holds a file whose size does not even fit in a size_t.
        if (output.BodySize > SIZE_MAX - header)
            throw InvalidOperationException(L"Destination size insufficient.");
        return header + output.BodySize;
    }
    // For example, a Tiff frame handed to a Bitmap export throws here.
    if (image.format != layout.format)
        ThrowUnexpectedFormat(image.format);
    // A stored frame is copied with the header it holds, whatever size that is.
    return (withHeader ? image.header.size() : 0) + image.body.size();
}

size_t Export(const Layout& layout, std::span<uint8_t> destination, const StoredImage& image,
              const ImageDescriptor& output, bool withHeader, const ConvertFrame& convert)
{
    // Sizing first means every failure is raised before any byte is written.
    const size_t size = SizeOf(layout, image, output, withHeader);
    if (destination.size() < size)
        throw InvalidOperationException(L"Destination size insufficient.");

    uint8_t* at = destination.data();
    if (image.format != ImageFormat::Raw) {
        // The header is copied only when asked for and present. Empty spans skip memcpy
        // altogether.
        if (withHeader && !image.header.empty()) {
            std::memcpy(at, image.header.data(), image.header.size());
            at += image.header.size();
        }
        if (!image.body.empty())
            std::memcpy(at, image.body.data(), image.body.size());
        return size;
    }
    // The body starts where the header writer's returned byte count ends.
    const size_t header = withHeader ? layout.writeHeader(destination, output) : 0;
    // convert sees exactly BodySize bytes, which SizeOf already checked fit behind the header.
    convert(destination.subspan(header, output.BodySize), output);
    return size;
}

} // namespace

size_t BitmapBytesSize(const StoredImage& image, const ImageDescriptor& output, bool withHeader)
{
    return SizeOf(kBitmap, image, output, withHeader);
}

size_t TiffBytesSize(const StoredImage& image, const ImageDescriptor& output, bool withHeader)
{
    return SizeOf(kTiff, image, output, withHeader);
}

size_t ToBitmapBytes(std::span<uint8_t> destination, const StoredImage& image, const ImageDescriptor& output,
                     bool withHeader, const ConvertFrame& convert)
{
    return Export(kBitmap, destination, image, output, withHeader, convert);
}

size_t ToTiffBytes(std::span<uint8_t> destination, const StoredImage& image, const ImageDescriptor& output,
                   bool withHeader, const ConvertFrame& convert)
{
    return Export(kTiff, destination, image, output, withHeader, convert);
}

Array<uint8_t> ToBitmapArray(const StoredImage& image, const ImageDescriptor& output, bool withHeader,
                             const ConvertFrame& convert)
{
    Array<uint8_t> bytes(BitmapBytesSize(image, output, withHeader));
    // The array holds exactly the size that was computed, so the destination check cannot fail
    // here.
    ToBitmapBytes(std::span<uint8_t>(bytes.Data(), bytes.Count()), image, output, withHeader, convert);
    return bytes;
}

} // namespace CVynUSB3
