#pragma once

#include "core/Array.h"
#include "imaging/Buffer.h"
#include "imaging/ImageExport.h"

#include <memory>
#include <span>

// The file exports of a frame buffer. A raw frame is converted with its own
// flip and rotation into the output descriptor that its rotation gives
// (Bitmap::GetOutputDescriptor); a frame already in a file layout is copied
// with the header it stores.

namespace CVynUSB3 {

// The frame's bytes as the byte-level exports read them.
StoredImage StoredImageOf(const Buffer& frame);

// Converts every line of a raw frame into a body laid out as `output` says.
void ConvertAllLines(const Buffer& frame, std::span<uint8_t> outputBody, const ImageDescriptor& output);

// A BMP file (withHeader) or its rows, into caller memory; returns the bytes
// written. "Destination size insufficient." when the destination is smaller;
// a Tiff frame raises "Unexpected input buffer format: Tiff.".
size_t ToBitmapBytes(const Buffer& frame, std::span<uint8_t> destination, const ImageDescriptor& output,
                     bool withHeader);

// A TIFF file (withHeader) or its pixels; a Bitmap frame raises
// "Unexpected input buffer format: Bitmap.".
size_t ToTiffBytes(const Buffer& frame, std::span<uint8_t> destination, const ImageDescriptor& output,
                   bool withHeader);

// A new frame in Bitmap format: a raw frame converted, its header area
// holding the BMP header and its chunk part a copy of the source's; a Bitmap
// frame copied whole.
std::unique_ptr<Buffer> ToBitmapBuffer(const Buffer& frame);

// A complete BMP file (withHeader) or its rows as an array.
Array<uint8_t> ToBitmapArray(const Buffer& frame, bool withHeader);

} // namespace CVynUSB3
