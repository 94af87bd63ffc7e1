// BMP and TIFF files that the exports write, read back by independent
// readers: libtiff's tiffinfo and tiffdump, Pillow and ImageMagick.

#include "imaging/FileCheck.h"
#include "imaging/BufferExport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

// Odd sizes, so that BMP rows carry padding.
constexpr uint64_t kWidth = 37;
constexpr uint64_t kHeight = 5;

// The three channels are offset by 85 so that they differ, and the sum wraps modulo 256. For
// example, x 36, y 4, channel 2 gives 252 + 124 + 170 = 546, which becomes 34.
uint8_t Sample(uint64_t x, uint64_t y, int channel)
{
    return static_cast<uint8_t>(x * 7 + y * 31 + channel * 85);
}
// The largest value, at x 36 and y 4, is 36000 + 12004 = 48004, which still fits in 16 bits, so no
// sample wraps.
uint16_t Sample16(uint64_t x, uint64_t y) { return static_cast<uint16_t>(x * 1000 + y * 3001); }

// The pixels of the test image as 8-bit RGB, top row first: what a reader
// must report. Monochrome images are grey (channel 0 in every channel).
std::string ExpectedRgb(bool mono)
{
    // Builds 37 × 5 × 3 = 555 bytes, row by row in top-to-bottom order, which is the order the
    // readers report pixels in.
    std::string rgb;
    for (uint64_t y = 0; y < kHeight; ++y)
        for (uint64_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<char>(Sample(x, y, mono ? 0 : c)));
    return rgb;
}

// A complete raw frame holding the test image, with the video source's
// bitmap settings (Undefined: the automatic coding).
std::unique_ptr<Buffer> RawFrame(ColorCoding coding, LineOrder order = LineOrder::TopToBottom,
                                 ColorCoding bitmapCoding = ColorCoding::Undefined)
{
    ImageDescriptor descriptor;
    descriptor.Init(kWidth, kHeight, coding, ImageFormat::Raw);
    descriptor.BitmapLineOrder = order;
    // A given bitmap coding replaces the automatic choice, so the descriptor has to turn the
    // automatic flag off.
    if (bitmapCoding != ColorCoding::Undefined) {
        descriptor.AutoBitmapColorCoding = false;
        descriptor.BitmapColorCoding = bitmapCoding;
    }
    auto frame = std::make_unique<Buffer>(descriptor);
    std::vector<uint8_t> pixels;
    for (uint64_t y = 0; y < kHeight; ++y) {
        for (uint64_t x = 0; x < kWidth; ++x) {
            // Raw16 samples are stored low byte first, which is the little-endian order the TIFF
            // check expects back from Pillow's I;16 mode.
            if (coding == ColorCoding::Raw16) {
                pixels.push_back(static_cast<uint8_t>(Sample16(x, y)));
                pixels.push_back(static_cast<uint8_t>(Sample16(x, y) >> 8));
            } else {
                // RGB24 stores three bytes per pixel; every other coding used here stores one.
                for (int c = 0; c < (coding == ColorCoding::RGB24 ? 3 : 1); ++c)
                    pixels.push_back(Sample(x, y, c));
            }
        }
    }
    // Append must accept all the pixels, filling the payload exactly.
    EXPECT_EQ(frame->Append(pixels.data(), pixels.size()), frame->GetPayloadSize());
    return frame;
}

// Exports a raw frame as a file the way a host's save does.
std::string ExportFile(const FileCheck::TempDir& dir, const std::string& name, const Buffer& frame,
                       ImageFormat format)
{
    // The output layout comes from the frame's descriptor and rotate mode, and its TotalSize sizes
    // the whole file, header included.
    const ImageDescriptor output = Bitmap::GetOutputDescriptor(frame.GetDescriptor(), frame.GetRotateMode(), format);
    std::vector<uint8_t> file(output.TotalSize);
    if (format == ImageFormat::Bitmap)
        ToBitmapBytes(frame, file, output, true);
    else
        ToTiffBytes(frame, file, output, true);
    const std::string path = dir.Path(name);
    FileCheck::WriteFile(path, file.data(), file.size());
    return path;
}

// The digits are lowercase to match Python's bytes.hex(), so the two texts can be compared
// directly.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        // The high nibble comes first.
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// Pillow's view of a file: its mode, then its pixels, raw or as 8-bit RGB.
FileCheck::RunResult PillowRead(const std::string& python, const std::string& path, bool asRgb)
{
    // The script prints the mode and size on one line and the pixel bytes as hex on the next.
    // convert('RGB') turns every mode into 8-bit RGB.
    const std::string script = "import sys\n"
                               "from PIL import Image\n"
                               "im = Image.open(sys.argv[1])\n"
                               "im.load()\n"
                               "data = im.convert('RGB').tobytes() if sys.argv[2] == 'rgb' else im.tobytes()\n"
                               "print(im.mode, im.size[0], im.size[1])\n"
                               "print(data.hex())\n";
    // sys.argv[1] is the file path and sys.argv[2] chooses between converted and raw pixels.
    return FileCheck::Run({python, "-c", script, path, asRgb ? "rgb" : "raw"});
}

} // namespace

TEST(ImageFileReaders, PillowAndImageMagickReadTheSamePixelsFromBmpFiles)
{
    const auto python = FileCheck::FindPythonWithPillow();
    const auto convert = FileCheck::FindImageMagick();
    // The test needs both readers to be found before it goes on.
    SKIP_WITHOUT(python, "python3-pil");
    SKIP_WITHOUT(convert, "imagemagick");

    struct Case {
        const char* name;
        ColorCoding source;
        LineOrder order;
        ColorCoding bitmapCoding;
        const char* pillowMode;
    };
    FileCheck::TempDir dir;
    for (const Case& c :
         {Case{"mono8", ColorCoding::Mono8, LineOrder::TopToBottom, ColorCoding::Undefined, "L"},
          Case{"bgr24", ColorCoding::RGB24, LineOrder::TopToBottom, ColorCoding::Undefined, "RGB"},
          Case{"bgr24-bottom-up", ColorCoding::RGB24, LineOrder::BottomToTop, ColorCoding::Undefined, "RGB"},
          Case{"bgra32", ColorCoding::RGB24, LineOrder::BottomToTop, ColorCoding::BGRA32, "RGB"}}) {
        const std::unique_ptr<Buffer> frame = RawFrame(c.source, c.order, c.bitmapCoding);
        // Bottom-up rows come from a vertical flip in the conversion, as the
        // video source sets it up.
        if (c.order == LineOrder::BottomToTop)
            frame->SetFlipMode(FlipMode::Vertical);
        const std::string path = ExportFile(dir, std::string(c.name) + ".bmp", *frame, ImageFormat::Bitmap);
        // Mono sources must read back as grey, with channel 0 in all three channels.
        const std::string expected = Hex(ExpectedRgb(c.source == ColorCoding::Mono8));

        const auto pillow = PillowRead(*python, path, true);
        EXPECT_EQ(pillow.exitCode, 0) << c.name << ": " << pillow.err;
        EXPECT_EQ(pillow.err, "") << c.name;
        // A reader must report the same size and the same pixels in top-down order, whatever line
        // order the file was written in.
        EXPECT_EQ(pillow.out, std::string(c.pillowMode) + " 37 5\n" + expected + "\n") << c.name;

        // ImageMagick writes the decoded pixels to standard output as raw 8-bit RGB, which is
        // compared with the same expected bytes.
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
        ColorCoding source;
        const char* pillowMode;
        const char* bitsPerSample;
        const char* photometric;
        const char* samples;
    };
    FileCheck::TempDir dir;
    for (const Case& c : {Case{"mono8", ColorCoding::Mono8, "L", "8", "min-is-black", "1"},
                          Case{"mono16", ColorCoding::Raw16, "I;16", "16", "min-is-black", "1"},
                          Case{"rgb24", ColorCoding::RGB24, "RGB", "8", "RGB color", "3"}}) {
        const std::unique_ptr<Buffer> frame = RawFrame(c.source);
        const std::string path = ExportFile(dir, std::string(c.name) + ".tif", *frame, ImageFormat::Tiff);

        const auto info = FileCheck::Run({*tiffinfo, path});
        EXPECT_EQ(info.exitCode, 0) << c.name;
        EXPECT_EQ(info.err, "") << c.name;
        // Each line must appear somewhere in tiffinfo's listing. A single strip of all five rows
        // without compression is what these checks expect.
        for (const std::string& line :
             {std::string("Image Width: 37 Image Length: 5"), std::string("Bits/Sample: ") + c.bitsPerSample,
              std::string("Compression Scheme: None"), std::string("Photometric Interpretation: ") + c.photometric,
              std::string("Samples/Pixel: ") + c.samples, std::string("Rows/Strip: 5"),
              std::string("Planar Configuration: single image plane")})
            EXPECT_NE(info.out.find(line), std::string::npos) << c.name << ": no '" << line << "' in\n" << info.out;

        const auto dump = FileCheck::Run({*tiffdump, path});
        EXPECT_EQ(dump.exitCode, 0) << c.name;
        EXPECT_EQ(dump.err, "") << c.name;
        // tiffdump must list every one of these tags, shown by name and tag number.
        for (const char* tag : {"SubFileType (254)", "ImageWidth (256)", "ImageLength (257)", "BitsPerSample (258)",
                                "Compression (259)", "Photometric (262)", "StripOffsets (273)",
                                "SamplesPerPixel (277)", "RowsPerStrip (278)", "StripByteCounts (279)",
                                "PlanarConfig (284)"})
            EXPECT_NE(dump.out.find(tag), std::string::npos) << c.name << ": no " << tag << " in\n" << dump.out;

        // These three TIFF layouts keep the source's pixels unchanged, and
        // Pillow's raw bytes are the file's pixels (16-bit little-endian grey
        // for I;16).
        const auto pillow = PillowRead(*python, path, false);
        EXPECT_EQ(pillow.exitCode, 0) << c.name << ": " << pillow.err;
        // The expected bytes are the frame's payload itself, since the file's pixel data must
        // equal the source bytes.
        const std::string pixels(reinterpret_cast<const char*>(frame->GetPayload()), frame->GetPayloadSize());
        EXPECT_EQ(pillow.out, std::string(c.pillowMode) + " 37 5\n" + Hex(pixels) + "\n") << c.name;
    }
}
