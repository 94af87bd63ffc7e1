/*
 * Writes byte buffers to files, raising std::runtime_error on any failure, and saves a frame as
 * BMP or TIFF through that writer.
 */
#include "FrameFiles.h"

#include "core/Array.h"
#include "core/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace VynDemo {

using namespace CVynUSB3;

namespace {

[[noreturn]] void ThrowWriteError(const std::filesystem::path& path)
{
    // errno is read at the throw, so the reason is that of the C call that just failed.
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

} // namespace

void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    FileHandle file(std::fopen(path.c_str(), "wbe"));
    if (!file)
        ThrowWriteError(path);
    // Empty bytes skip fwrite and leave an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        ThrowWriteError(path);
    // Buffered bytes reach the file only at the close.
    if (std::fclose(file.release()) != 0)
        ThrowWriteError(path);
}

void SaveBitmap(const BufferPtr& frame, const std::filesystem::path& path)
{
    const Array<uint8_t> bitmap = frame.ToBitmapArray();
    WriteFileBytes(path, {bitmap.begin(), bitmap.end()});
}

void SaveTiff(const BufferPtr& frame, const std::filesystem::path& path)
{
    // The buffer is sized by TiffSize before ToTiff fills it.
    std::vector<uint8_t> tiff(frame.TiffSize());
    frame.ToTiff(tiff.data(), tiff.size());
    WriteFileBytes(path, tiff);
}

} // namespace VynDemo
