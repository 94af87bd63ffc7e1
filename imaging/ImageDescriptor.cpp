/*
 * Works out image layouts. Init derives stride, row padding, header and body sizes from width,
 * height, coding and format, using 64-bit arithmetic with overflow checks. RotateSize and the
 * Bitmap statics derive the layout that a BMP or TIFF export of a raw frame will have from the
 * source descriptor: the coding the export uses, the rotated size and the copied bitmap settings.
 */
#include "imaging/ImageDescriptor.h"

#include "core/Exception.h"

namespace CVynUSB3 {

namespace {

constexpr uint64_t kBmpHeaderSize = 54;
// 256 palette entries of 4 bytes each, written only for monochrome bitmaps.
constexpr uint64_t kBmpGreyPaletteSize = 4 * 256;
constexpr uint64_t kTiffColorHeaderSize = 152;
constexpr uint64_t kTiffMonoHeaderSize = 146;

// Overflow raises the out-of-range error for "size" instead of wrapping.
uint64_t CheckedMul(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw ArgumentOutOfRangeException(L"size");
    return product;
}

uint64_t CheckedAdd(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw ArgumentOutOfRangeException(L"size");
    return sum;
}

} // namespace

const wchar_t* ToText(ImageFormat format) noexcept
{
    switch (format) {
    case ImageFormat::Raw: return L"Raw";
    case ImageFormat::Bitmap: return L"Bitmap";
    case ImageFormat::Tiff: return L"Tiff";
    }
    return L"";
}

void ImageDescriptor::Init(uint64_t width, uint64_t height, CVynUSB3::ColorCoding coding, ImageFormat format)
{
    const uint64_t planes = coding.GetPlanes();
    // Bytes of the pixels of one row of all planes, truncated as the coding's
    // single-precision byte count would be.
    const uint64_t pixelBytes = CheckedMul(width, coding.GetHalfBytesPerPixel()) / 2;

    uint64_t stride = 0;
    if (format == ImageFormat::Bitmap)
        stride = CheckedAdd(pixelBytes / planes, 3) & ~uint64_t{3};
    else
        stride = pixelBytes / planes;

    uint64_t header = 0;
    if (format == ImageFormat::Bitmap)
        header = coding.IsColor() ? kBmpHeaderSize : kBmpHeaderSize + kBmpGreyPaletteSize;
    else if (format == ImageFormat::Tiff)
        header = coding.IsColor() ? kTiffColorHeaderSize : kTiffMonoHeaderSize;

    // Planes multiply the body: RGB24 planar of width 10 has a 10-byte stride and 3 planes of
    // height x 10 bytes.
    const uint64_t body = CheckedMul(CheckedMul(height, stride), planes);

    *this = ImageDescriptor{};
    Format = format;
    Width = width;
    Height = height;
    ColorCoding = coding;
    Stride = stride;
    // Width 5 RGB24 Bitmap has 1 byte of padding; planar rows report none.
    RowPadding = coding.IsPlanar() ? 0 : stride - pixelBytes;
    BodySize = body;
    HeaderSize = header;
    TotalSize = CheckedAdd(header, body);
}

RotatedSize RotateSize(uint64_t width, uint64_t height, RotateMode rotate) noexcept
{
    // Rotations for which SwapsAxes holds exchange width and height.
    if (SwapsAxes(rotate))
        return {height, width};
    return {width, height};
}

CVynUSB3::ColorCoding Bitmap::GetOutputColorCoding(const ImageDescriptor& source, ImageFormat format)
{
    const CVynUSB3::ColorCoding coding = source.ColorCoding;
    switch (format) {
    case ImageFormat::Bitmap:
        // An explicit bitmap coding overrides the colour/monochrome choice below.
        if (!source.AutoBitmapColorCoding)
            return source.BitmapColorCoding;
        return coding.IsColor() ? ColorCoding::BGR24 : ColorCoding::Mono8;
    case ImageFormat::Tiff:
        if (coding.IsColor())
            return ColorCoding::RGB24;
        // Only Mono16 and Raw16 keep 16 bits in TIFF; every other monochrome coding becomes Mono8.
        if (coding == ColorCoding::Mono16 || coding == ColorCoding::Raw16)
            return ColorCoding::Mono16;
        return ColorCoding::Mono8;
    case ImageFormat::Raw:
        break;
    }
    // Raw output keeps the source coding unchanged.
    return coding;
}

ImageDescriptor Bitmap::GetOutputDescriptor(const ImageDescriptor& source, RotateMode rotate, ImageFormat format)
{
    const RotatedSize size = RotateSize(source.Width, source.Height, rotate);
    ImageDescriptor output;
    output.Init(size.Width, size.Height, GetOutputColorCoding(source, format), format);
    // Init reset the bitmap settings to their defaults, so they are copied from the source only
    // afterwards.
    output.AutoBitmapColorCoding = source.AutoBitmapColorCoding;
    output.BitmapColorCoding = source.BitmapColorCoding;
    output.BitmapLineOrder = source.BitmapLineOrder;
    return output;
}

} // namespace CVynUSB3
