#pragma once

#include "imaging/ColorCoding.h"
#include "imaging/Orientation.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// Raw: bare pixels; Bitmap: a BMP file (header and palette, then rows);
// Tiff: a TIFF file (header, then pixels).
enum class ImageFormat : uint32_t { Raw = 0, Bitmap = 1, Tiff = 2 };

// "Raw", "Bitmap", "Tiff"; empty for other values.
const wchar_t* ToText(ImageFormat format) noexcept;

// Row order that a BMP header announces.
enum class LineOrder : uint32_t { TopToBottom = 0, BottomToTop = 1 };

// The layout of one image: size, coding, row stride and the sizes of the
// pixel body and of the file header in front of it.
struct ImageDescriptor {
    // When true, the Bitmap output coding follows the source coding.
    bool AutoBitmapColorCoding = true;
    CVynUSB3::ColorCoding BitmapColorCoding = CVynUSB3::ColorCoding::BGR24;
    CVynUSB3::LineOrder BitmapLineOrder = CVynUSB3::LineOrder::TopToBottom;
    ImageFormat Format = ImageFormat::Raw;
    uint64_t Width = 0;
    uint64_t Height = 0;
    CVynUSB3::ColorCoding ColorCoding = CVynUSB3::ColorCoding::Raw8;
    // Bytes from one row to the next (of one plane for planar codings).
    uint64_t Stride = 0;
    // Bytes at the end of each row beyond the pixels.
    uint64_t RowPadding = 0;
    uint64_t BodySize = 0;
    uint64_t HeaderSize = 0;
    uint64_t TotalSize = 0;

    // Fills size, coding, format and every size field; the first three fields
    // take their defaults. Bitmap rows are aligned to 4 bytes; Raw and Tiff
    // rows are not (a 1.5-byte coding of odd width loses the half byte).
    // Sizes that do not fit in 64 bits raise an out-of-range error.
    void Init(uint64_t width, uint64_t height, CVynUSB3::ColorCoding coding, ImageFormat format);

    friend bool operator==(const ImageDescriptor&, const ImageDescriptor&) = default;
};

// Width and height of an image after a rotation.
struct RotatedSize {
    uint64_t Width;
    uint64_t Height;
};
RotatedSize RotateSize(uint64_t width, uint64_t height, RotateMode rotate) noexcept;

class Buffer;

// A frame's own copy in BMP layout (header and rows, no chunk data), and the
// rule that gives the layout of every BMP or TIFF export of a raw frame.
// Copying a Bitmap copies the frame.
class Bitmap {
public:
    // A raw frame converted with its own flip and rotation, or a frame that
    // is already in Bitmap format copied; a Tiff frame raises "Unexpected
    // input buffer format: Tiff.".
    explicit Bitmap(const Buffer& frame);
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    virtual ~Bitmap();

    // The copy: Bitmap format, its header area holding the BMP header.
    const Buffer& GetFrame() const noexcept { return *frame_; }

    // The layout of the image that results when a raw frame described by
    // `source` is written in `format` after `rotate`: the coding a BMP or
    // TIFF export uses, the rotated size, and the source's bitmap settings.
    static ImageDescriptor GetOutputDescriptor(const ImageDescriptor& source, RotateMode rotate,
                                               ImageFormat format);
    // The coding alone, by the same rule.
    static CVynUSB3::ColorCoding GetOutputColorCoding(const ImageDescriptor& source, ImageFormat format);

private:
    std::unique_ptr<Buffer> frame_;
};

} // namespace CVynUSB3
