#pragma once

#include "core/Array.h"
#include "imaging/ImageDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Putting a frame into BMP or TIFF file layout in caller memory. These are
// the byte-level steps behind the frame exports: a raw frame gets the file
// header of its output descriptor and its lines converted behind it; a frame
// already in a file layout is copied with the header it stores.

namespace CVynUSB3 {

// The bytes of a frame as its buffer stores them.
struct StoredImage {
    ImageFormat format = ImageFormat::Raw;
    // The file header in front of the body (Bitmap and Tiff frames).
    std::span<const uint8_t> header;
    std::span<const uint8_t> body;
};

// Converts every line of the raw frame, with the frame's own flip and
// rotation, into a body laid out as `output` describes; the body is the
// output's BodySize bytes of the destination behind the header.
using ConvertFrame = std::function<void(std::span<uint8_t> outputBody, const ImageDescriptor& output)>;

// Bytes that ToBitmapBytes or ToTiffBytes writes for this frame: the output
// descriptor's header (as actually written) and body for a raw frame, the
// stored header and body otherwise. The wrong stored format raises
// "Unexpected input buffer format: %s.".
size_t BitmapBytesSize(const StoredImage& image, const ImageDescriptor& output, bool withHeader);
size_t TiffBytesSize(const StoredImage& image, const ImageDescriptor& output, bool withHeader);

// A BMP file (withHeader) or its rows alone, from a Raw or Bitmap frame.
// Returns the bytes written; a destination smaller than that raises
// "Destination size insufficient." before anything is written.
size_t ToBitmapBytes(std::span<uint8_t> destination, const StoredImage& image, const ImageDescriptor& output,
                     bool withHeader, const ConvertFrame& convert);

// A TIFF file (withHeader) or its pixels alone, from a Raw or Tiff frame.
size_t ToTiffBytes(std::span<uint8_t> destination, const StoredImage& image, const ImageDescriptor& output,
                   bool withHeader, const ConvertFrame& convert);

// ToBitmapBytes into a new array of exactly the bytes written.
Array<uint8_t> ToBitmapArray(const StoredImage& image, const ImageDescriptor& output, bool withHeader,
                             const ConvertFrame& convert);

} // namespace CVynUSB3
