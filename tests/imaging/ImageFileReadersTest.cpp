// BMP and TIFF files that the exports write, read back by independent
// readers: libtiff's tiffinfo and tiffdump, Pillow and ImageMagick.

#include "imaging/FileCheck.h"
#include "imaging/ImageExport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

// Odd sizes, so that BMP rows carry padding.
constexpr uint64_t kWidth = 37;
constexpr uint64_t kHeight = 5;

uint8_t Sample(uint64_t x, uint64_t y, int channel)
{
    return static_cast<uint8_t>(x * 7 + y * 31 + channel * 85);
}
uint16_t Sample16(uint64_t x, uint64_t y) { return static_cast<uint16_t>(x * 1000 + y * 3001); }

// The pixels of the test image as 8-bit RGB, top row first: what a reader
// must report. Monochrome images are grey (channel 0 in every channel).
std::string ExpectedRgb(bool mono)
{
    std::string rgb;
    for (uint64_t y = 0; y < kHeight; ++y)
        for (uint64_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<char>(Sample(x, y, mono ? 0 : c)));
    return rgb;
}

// Writes the test image in the output layout, as the conversion would: rows
// of `Stride` bytes, top row first unless the BMP announces bottom-up rows.
void Paint(uint8_t* body, const ImageDescriptor& output)
{
    const bool bottomUp = output.Format == ImageFormat::Bitmap && output.BitmapLineOrder == LineOrder::BottomToTop;
    for (uint64_t row = 0; row < output.Height; ++row) {
        const uint64_t y = bottomUp ? output.Height - 1 - row : row;
        uint8_t* at = body + row * output.Stride;
        for (uint64_t x = 0; x < output.Width; ++x) {
            switch (output.ColorCoding.GetId()) {
            case ColorCoding::Mono8: *at++ = Sample(x, y, 0); break;
            case ColorCoding::Mono16:
                *at++ = static_cast<uint8_t>(Sample16(x, y));
                *at++ = static_cast<uint8_t>(Sample16(x, y) >> 8);
                break;
            case ColorCoding::RGB24:
                for (int c = 0; c < 3; ++c)
                    *at++ = Sample(x, y, c);
                break;
            case ColorCoding::BGR24:
            case ColorCoding::BGRA32:
                for (int c = 2; c >= 0; --c)
                    *at++ = Sample(x, y, c);
                if (output.ColorCoding == ColorCoding::BGRA32)
                    *at++ = 255;
                break;
            default: FAIL() << "no test pattern for this coding";
            }
        }
    }
}

std::string ExportFile(const FileCheck::TempDir& dir, const std::string& name, ColorCoding coding,
                       ImageFormat format, LineOrder order = LineOrder::TopToBottom)
{
    ImageDescriptor output;
    output.Init(kWidth, kHeight, coding, format);
    output.BitmapLineOrder = order;
    const StoredImage raw{ImageFormat::Raw, {}, {}};
    std::vector<uint8_t> file(output.TotalSize);
    if (format == ImageFormat::Bitmap)
        ToBitmapBytes(file, raw, output, true, Paint);
    else
        ToTiffBytes(file, raw, output, true, Paint);
    const std::string path = dir.Path(name);
    FileCheck::WriteFile(path, file.data(), file.size());
    return path;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// Pillow's view of a file: its mode, then its pixels, raw or as 8-bit RGB.
FileCheck::RunResult PillowRead(const std::string& python, const std::string& path, bool asRgb)
{
    const std::string script = "import sys\n"
                               "from PIL import Image\n"
                               "im = Image.open(sys.argv[1])\n"
                               "im.load()\n"
                               "data = im.convert('RGB').tobytes() if sys.argv[2] == 'rgb' else im.tobytes()\n"
                               "print(im.mode, im.size[0], im.size[1])\n"
                               "print(data.hex())\n";
    return FileCheck::Run({python, "-c", script, path, asRgb ? "rgb" : "raw"});
}

} // namespace

TEST(ImageFileReaders, PillowAndImageMagickReadTheSamePixelsFromBmpFiles)
{
    const auto python = FileCheck::FindPythonWithPillow();
    const auto convert = FileCheck::FindImageMagick();
    SKIP_WITHOUT(python, "python3-pil");
    SKIP_WITHOUT(convert, "imagemagick");

    struct Case {
        const char* name;
        ColorCoding coding;
        LineOrder order;
        const char* pillowMode;
    };
    FileCheck::TempDir dir;
    for (const Case& c : {Case{"mono8", ColorCoding::Mono8, LineOrder::TopToBottom, "L"},
                          Case{"bgr24", ColorCoding::BGR24, LineOrder::TopToBottom, "RGB"},
                          Case{"bgr24-bottom-up", ColorCoding::BGR24, LineOrder::BottomToTop, "RGB"},
                          Case{"bgra32", ColorCoding::BGRA32, LineOrder::BottomToTop, "RGB"}}) {
        const std::string path = ExportFile(dir, std::string(c.name) + ".bmp", c.coding, ImageFormat::Bitmap, c.order);
        const std::string expected = Hex(ExpectedRgb(c.coding == ColorCoding::Mono8));

        const auto pillow = PillowRead(*python, path, true);
        EXPECT_EQ(pillow.exitCode, 0) << c.name << ": " << pillow.err;
        EXPECT_EQ(pillow.err, "") << c.name;
        EXPECT_EQ(pillow.out, std::string(c.pillowMode) + " 37 5\n" + expected + "\n") << c.name;

        const auto magick = FileCheck::Run({*convert, path, "-depth", "8", "rgb:-"});
        EXPECT_EQ(magick.exitCode, 0) << c.name << ": " << magick.err;
        EXPECT_EQ(magick.err, "") << c.name;
        EXPECT_EQ(Hex(magick.out), expected) << c.name;
    }
}

TEST(ImageFileReaders, LibtiffListsEveryTagWithoutWarningAndPillowReadsThePixels)
{
    const auto tiffinfo = FileCheck::FindTool("tiffinfo");
    const auto tiffdump = FileCheck::FindTool("tiffdump");
    const auto python = FileCheck::FindPythonWithPillow();
    SKIP_WITHOUT(tiffinfo && tiffdump, "libtiff-tools");
    SKIP_WITHOUT(python, "python3-pil");

    struct Case {
        const char* name;
        ColorCoding coding;
        const char* pillowMode;
        const char* bitsPerSample;
        const char* photometric;
        const char* samples;
    };
    FileCheck::TempDir dir;
    for (const Case& c : {Case{"mono8", ColorCoding::Mono8, "L", "8", "min-is-black", "1"},
                          Case{"mono16", ColorCoding::Mono16, "I;16", "16", "min-is-black", "1"},
                          Case{"rgb24", ColorCoding::RGB24, "RGB", "8", "RGB color", "3"}}) {
        const std::string path = ExportFile(dir, std::string(c.name) + ".tif", c.coding, ImageFormat::Tiff);

        const auto info = FileCheck::Run({*tiffinfo, path});
        EXPECT_EQ(info.exitCode, 0) << c.name;
        EXPECT_EQ(info.err, "") << c.name;
        for (const std::string& line :
             {std::string("Image Width: 37 Image Length: 5"), std::string("Bits/Sample: ") + c.bitsPerSample,
              std::string("Compression Scheme: None"), std::string("Photometric Interpretation: ") + c.photometric,
              std::string("Samples/Pixel: ") + c.samples, std::string("Rows/Strip: 5"),
              std::string("Planar Configuration: single image plane")})
            EXPECT_NE(info.out.find(line), std::string::npos) << c.name << ": no '" << line << "' in\n" << info.out;

        const auto dump = FileCheck::Run({*tiffdump, path});
        EXPECT_EQ(dump.exitCode, 0) << c.name;
        EXPECT_EQ(dump.err, "") << c.name;
        for (const char* tag : {"SubFileType (254)", "ImageWidth (256)", "ImageLength (257)", "BitsPerSample (258)",
                                "Compression (259)", "Photometric (262)", "StripOffsets (273)",
                                "SamplesPerPixel (277)", "RowsPerStrip (278)", "StripByteCounts (279)",
                                "PlanarConfig (284)"})
            EXPECT_NE(dump.out.find(tag), std::string::npos) << c.name << ": no " << tag << " in\n" << dump.out;

        // Pillow's raw bytes are the file's pixels: 8-bit grey, 16-bit
        // little-endian grey or RGB triples.
        const auto pillow = PillowRead(*python, path, false);
        EXPECT_EQ(pillow.exitCode, 0) << c.name << ": " << pillow.err;
        std::vector<uint8_t> pixels(kWidth * kHeight * (c.coding == ColorCoding::RGB24 ? 3 : c.coding == ColorCoding::Mono16 ? 2 : 1));
        ImageDescriptor layout;
        layout.Init(kWidth, kHeight, c.coding, ImageFormat::Tiff);
        Paint(pixels.data(), layout);
        EXPECT_EQ(pillow.out, std::string(c.pillowMode) + " 37 5\n" +
                                  Hex(std::string(pixels.begin(), pixels.end())) + "\n")
            << c.name;
    }
}
