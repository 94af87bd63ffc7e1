/*
 * Gives the public colour-coding value its texts and properties by building the internal coding
 * from the stored id on each call, and converts internal codings and video-mode descriptors out to
 * the public types.
 */
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/Types.h"

#include "api/ErrorTranslation.h"
#include "api/PublicConversions.h"
#include "core/Utf8.h"
#include "imaging/ColorCoding.h"

namespace VynUSB3 {
namespace {

// The internal coding of an id; ids of 19 or more raise "Invalid ColorCoding id.".
CVynUSB3::ColorCoding Internal(uint8_t id)
{
    return CVynUSB3::Translated([&] { return CVynUSB3::ColorCoding(static_cast<uint32_t>(id)); });
}

} // namespace

ColorCoding::ColorCoding(uint8_t value) : id_(value)
{
    // Only ids 0 to 17 pass; 18 and above raise before id_ is stored for use.
    if (value >= 18)
        throw ArgumentOutOfRangeException("value", "Value must be lower than 18.");
}

std::string ColorCoding::ToString() const
{
    // Each getter rebuilds the internal coding from id_ rather than keeping one, and encodes its
    // text as UTF-8 where it returns a string.
    return CVynUSB3::Utf8::Encode(Internal(id_).GetText());
}

std::string ColorCoding::GetName() const
{
    return CVynUSB3::Utf8::Encode(Internal(id_).GetName());
}

float ColorCoding::GetBytesPerPixel() const
{
    return Internal(id_).GetBytesPerPixel();
}

uint8_t ColorCoding::GetChannels() const
{
    return static_cast<uint8_t>(Internal(id_).GetChannels());
}

bool ColorCoding::GetMonochromatic() const
{
    return Internal(id_).IsMonochromatic();
}

bool ColorCoding::GetRaw() const
{
    return Internal(id_).IsRaw();
}

namespace Detail {

ColorCoding Out(As<ColorCoding>, CVynUSB3::ColorCoding coding)
{
    // Undefined (18) is only reachable as the constant.
    return coding.GetId() >= 18 ? ColorCoding::Undefined : ColorCoding(static_cast<uint8_t>(coding.GetId()));
}

VideoModeDescriptor Out(As<VideoModeDescriptor>, const CVynUSB3::VideoModeDescriptor& mode)
{
    VideoModeDescriptor copy;
    copy.VideoMode = mode.GetVideoMode();
    // Each colour coding of the mode goes out through the id conversion above, so an internal id
    // of 18 or more becomes Undefined.
    copy.ColorCodings = Out(As<std::vector<ColorCoding>>{}, mode.GetColorCodingArray());
    copy.MaxImageSizeX = mode.GetMaxImageSizeX();
    copy.MaxImageSizeY = mode.GetMaxImageSizeY();
    copy.Text = mode.ToString().ToUtf8();
    return copy;
}

} // namespace Detail

} // namespace VynUSB3
