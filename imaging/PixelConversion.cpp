/*
 * Validates an image conversion request and hands it to a conversion kernel set as one Job. Coding
 * names map to the kernels' source and destination kinds. The flip and rotation fold into a
 * transpose flag plus two mirror flags. RunKernel checks the line range and that both buffers hold
 * their layouts before it fills the Job. The copy entry points reuse the same path, with matching
 * codings and the whole image.
 */
#include "imaging/PixelConversion.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "imaging/convert/KernelSelection.h"

namespace CVynUSB3 {

namespace {

using ConversionKernels::DestinationKind;
using ConversionKernels::SourceKind;

SourceKind SourceKindOf(ColorCoding coding)
{
    switch (coding.GetId()) {
    case ColorCoding::Mono8:
    case ColorCoding::Raw8: return SourceKind::Mono8;
    case ColorCoding::Mono16:
    case ColorCoding::Raw16: return SourceKind::Mono16;
    case ColorCoding::RGB24: return SourceKind::RGB24;
    case ColorCoding::YUV422: return SourceKind::YUV422;
    case ColorCoding::Float32: return SourceKind::Clear;
    default: break;
    }
    throw Exception(StringUtils::Format(L"Unsupported source color coding: %s.", coding.GetText()).CStr());
}

DestinationKind DestinationKindOf(ColorCoding coding)
{
    switch (coding.GetId()) {
    case ColorCoding::Mono8: return DestinationKind::Mono8;
    case ColorCoding::RGB24: return DestinationKind::RGB24;
    case ColorCoding::Mono16: return DestinationKind::Mono16;
    case ColorCoding::BGR24: return DestinationKind::BGR24;
    case ColorCoding::BGRA32: return DestinationKind::BGRA32;
    case ColorCoding::ARGB32: return DestinationKind::ARGB32;
    case ColorCoding::RGB24Planar: return DestinationKind::RGB24Planar;
    default: break;
    }
    throw Exception(StringUtils::Format(L"Unsupported destination color coding: %s.", coding.GetText()).CStr());
}

// Every source coding has whole bytes per pixel. A coding whose pixels are
// never read (Float 32 bit) still has its rows walked, so they must fit too.
uint64_t SourcePixelBytes(ColorCoding coding)
{
    // Half bytes per pixel halved: for example, RGB 24 bit's 6 half bytes give 3.
    return coding.GetHalfBytesPerPixel() / 2;
}

uint64_t DestinationPixelBytes(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::Mono8: return 1;
    case DestinationKind::Mono16: return 2;
    case DestinationKind::RGB24:
    case DestinationKind::BGR24: return 3;
    case DestinationKind::BGRA32:
    case DestinationKind::ARGB32: return 4;
    // RGB24Planar takes this branch; RunKernel counts its 3 planes through the planes factor
    // passed to LayoutFits.
    default: return 1; // per plane
    }
}

[[noreturn]] void ThrowIncompatibleDestination()
{
    throw Exception(L"Incompatibile destination buffer.");
}

// Whether rows and lines of `layout` fit in `size` bytes, `planes` planes of
// `rowBytes` pixel bytes per row.
bool LayoutFits(const ImageDescriptor& layout, uint64_t rowBytes, uint64_t planes, uint64_t size)
{
    // Each row's pixels must fit within one stride. Then needed = Stride x Height x planes: stride
    // 1920, 480 lines and 3 planes give 2,764,800 bytes. An overflowing product fails instead of
    // wrapping.
    if (layout.Stride < rowBytes)
        return false;
    uint64_t rows = 0;
    uint64_t needed = 0;
    if (__builtin_mul_overflow(layout.Height, planes, &rows) || __builtin_mul_overflow(layout.Stride, rows, &needed))
        return false;
    return needed <= size;
}

struct Geometry {
    bool transpose;
    bool mirrorX;
    bool mirrorY;
};

// The flip first, then the counter-clockwise quarter turns. Diagonal mirrors
// both ways, which is a half turn.
Geometry GeometryOf(FlipMode flip, RotateMode rotate)
{
    // The enums are uint32, so a caller can pass any value cast to them; ids above 3 are rejected
    // here.
    const uint32_t flipId = static_cast<uint32_t>(flip);
    const uint32_t rotateId = static_cast<uint32_t>(rotate);
    if (flipId > 3)
        throw ArgumentException::FromSentence(L"Invalid FlipMode id.");
    if (rotateId > 3)
        throw ArgumentException::FromSentence(L"Invalid RotateMode id.");
    // Bit 0 of the flip id is horizontal and bit 1 is vertical, so Diagonal (3) sets both.
    bool mirrorX = (flipId & 1) != 0;
    bool mirrorY = (flipId & 2) != 0;
    // R180 and R270 contain a half turn, which is a mirror both ways: Vertical with R180 ends as
    // mirrorX only, with no transpose.
    if (rotateId >= 2) {
        mirrorX = !mirrorX;
        mirrorY = !mirrorY;
    }
    if ((rotateId & 1) == 0)
        return {false, mirrorX, mirrorY};
    // A quarter turn counter-clockwise sends source column x to destination
    // row W - 1 - x and source line y to destination column y.
    return {true, !mirrorX, mirrorY};
}

void RunKernel(const ConversionKernels::KernelSet& kernels, SourceKind sourceKind, const ConstImageView& source,
               DestinationKind destinationKind, const ImageView& destination, uint64_t firstLine,
               uint64_t lineCount, Geometry geometry)
{
    const ImageDescriptor& from = source.Descriptor;
    const ImageDescriptor& to = destination.Descriptor;

    // Checking firstLine first keeps Height - firstLine from wrapping in the next test: Height 480
    // and firstLine 400 allow a lineCount of up to 80.
    if (firstLine > from.Height)
        throw ArgumentOutOfRangeException(L"firstLine");
    if (lineCount > from.Height - firstLine)
        throw ArgumentOutOfRangeException(L"lineCount");

    // The destination must have the source's size, with width and height swapped when transposing:
    // 640 x 480 becomes 480 x 640.
    const RotatedSize size =
        RotateSize(from.Width, from.Height, geometry.transpose ? RotateMode::R90 : RotateMode::None);
    const uint64_t planes = destinationKind == DestinationKind::RGB24Planar ? 3 : 1;
    uint64_t destinationRowBytes = 0;
    if (to.Width != size.Width || to.Height != size.Height ||
        __builtin_mul_overflow(to.Width, DestinationPixelBytes(destinationKind), &destinationRowBytes) ||
        !LayoutFits(to, destinationRowBytes, planes, destination.Size) ||
        (destination.Body == nullptr && destination.Size != 0))
        ThrowIncompatibleDestination();

    uint64_t sourceRowBytes = 0;
    // Checked after the destination, so a request with both buffers wrong reports the destination.
    if (__builtin_mul_overflow(from.Width, SourcePixelBytes(from.ColorCoding), &sourceRowBytes) ||
        !LayoutFits(from, sourceRowBytes, 1, source.Size) || (source.Body == nullptr && source.Size != 0))
        throw ArgumentException(L"source");

    // Reached only after every check, so an empty slice still rejects bad buffers.
    if (lineCount == 0 || from.Width == 0)
        return;

    ConversionKernels::Job job{};
    job.source = sourceKind;
    job.destination = destinationKind;
    job.sourceBody = source.Body;
    job.sourceStride = from.Stride;
    job.width = from.Width;
    job.height = from.Height;
    job.destinationBody = destination.Body;
    job.destinationStride = to.Stride;
    // Cannot overflow, because LayoutFits already proved that Stride x Height x planes fits in 64
    // bits.
    job.destinationPlaneSize = to.Stride * to.Height;
    job.firstLine = firstLine;
    job.lineCount = lineCount;
    job.transpose = geometry.transpose;
    job.mirrorX = geometry.mirrorX;
    job.mirrorY = geometry.mirrorY;
    // True only for the slice that ends at the last source line: of disjoint slices covering 480
    // lines, it is the one with firstLine 360 and lineCount 120.
    job.ownsRowPadding = firstLine + lineCount == from.Height;
    kernels.convert(job);
}

void CopyWithGeometry(const ConstImageView& source, const ImageView& destination, Geometry geometry)
{
    const ImageDescriptor& from = source.Descriptor;
    const ImageDescriptor& to = destination.Descriptor;
    const RotatedSize size =
        RotateSize(from.Width, from.Height, geometry.transpose ? RotateMode::R90 : RotateMode::None);
    // The coding must match as well as the rotated size, because this path converts no pixels.
    if (!(to.ColorCoding == from.ColorCoding) || to.Width != size.Width || to.Height != size.Height)
        ThrowIncompatibleDestination();

    // BGR 24 bit has the bytes of RGB 24 bit: the RGB copy serves both.
    SourceKind sourceKind = SourceKind::Mono8;
    DestinationKind destinationKind = DestinationKind::Mono8;
    if (from.ColorCoding == ColorCoding::BGR24) {
        sourceKind = SourceKind::RGB24;
        destinationKind = DestinationKind::RGB24;
    } else if (!(from.ColorCoding == ColorCoding::Mono8)) {
        throw Exception(
            StringUtils::Format(L"Unsupported source color coding: %s.", from.ColorCoding.GetText()).CStr());
    }
    RunKernel(ConversionKernels::SelectedKernels(), sourceKind, source, destinationKind, destination, 0,
              from.Height, geometry);
}

} // namespace

void ConversionKernels::ConvertImageWith(const KernelSet& kernels, const ConstImageView& source,
                                         const ImageView& destination, uint64_t firstLine, uint64_t lineCount,
                                         FlipMode flip, RotateMode rotate)
{
    const ImageDescriptor& from = source.Descriptor;
    // Format, codings and the flip and rotation ids are checked in this order, before any buffer
    // check, so the first unsupported one names the error.
    if (from.Format != ImageFormat::Raw)
        throw InvalidOperationException(StringUtils::Format(L"Unexpected input buffer format: %s.", ToText(from.Format)));
    const SourceKind sourceKind = SourceKindOf(from.ColorCoding);
    const DestinationKind destinationKind = DestinationKindOf(destination.Descriptor.ColorCoding);
    const Geometry geometry = GeometryOf(flip, rotate);
    RunKernel(kernels, sourceKind, source, destinationKind, destination, firstLine, lineCount, geometry);
}

void ConvertImage(const ConstImageView& source, const ImageView& destination, uint64_t firstLine,
                  uint64_t lineCount, FlipMode flip, RotateMode rotate)
{
    // Uses whichever set SelectedKernels returns; ConvertImageWith lets a caller pass its own set
    // instead.
    ConversionKernels::ConvertImageWith(ConversionKernels::SelectedKernels(), source, destination, firstLine,
                                        lineCount, flip, rotate);
}

void CopyConvertImage(const ConstImageView& source, const ImageView& destination, FlipMode flip)
{
    // A rotation of None never transposes, so the destination keeps the source's width and height.
    CopyWithGeometry(source, destination, GeometryOf(flip, RotateMode::None));
}

void CopyConvertImageRegion(const ConstImageView& source, const ImageView& destination, RotateMode rotate)
{
    // R90 and R270 transpose, so a 640 x 480 source needs a 480 x 640 destination.
    CopyWithGeometry(source, destination, GeometryOf(FlipMode::None, rotate));
}

} // namespace CVynUSB3
