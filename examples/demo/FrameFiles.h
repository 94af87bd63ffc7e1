#pragma once

#include "imaging/BufferPtr.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace VynDemo {

// Writes the whole file, or raises std::runtime_error naming it and the
// system's reason: a short or missing file is never taken for a saved one.
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// One frame as a BMP, respectively TIFF, file, converted with the frame's
// own flip and rotation.
void SaveBitmap(const CVynUSB3::BufferPtr& frame, const std::filesystem::path& path);
void SaveTiff(const CVynUSB3::BufferPtr& frame, const std::filesystem::path& path);

} // namespace VynDemo
