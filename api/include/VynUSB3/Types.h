#pragma once

#include "VynUSB3/Export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VynUSB3 {

// Two results of one call, such as a frame with its chunk data.
template <class A, class B>
struct Pair {
    Pair() = default;
    Pair(A first, B second) : First(std::move(first)), Second(std::move(second)) {}
    A First{};
    B Second{};
};

struct ImageSize {
    ImageSize() = default;
    ImageSize(uint16_t width, uint16_t height) : Width(width), Height(height) {}
    uint16_t Width = 0;
    uint16_t Height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// A copy of a unit of the camera's unit map. Multiplier is the unit's own
// scale and Factor the whole one, Base to the power Exponent times
// Multiplier: a camera value times Factor is in Unit. (The names are the
// interface's, though the roles read the other way round.) A plain copy: it
// refers to nothing.
struct UnitInfo {
    uint8_t Base = 10;
    int32_t Exponent = 0;
    float Multiplier = 1.0f;
    double Factor = 1.0;
    std::string Unit;
    // The display text, for example "mV".
    std::string Text;
    const std::string& ToString() const noexcept { return Text; }
};

// A pixel format, by its one-byte id.
class VYNUSB3_API ColorCoding {
public:
    // Ids 0 to 17; 18 or more raises ArgumentOutOfRangeException (parameter
    // "value", "Value must be lower than 18."): Undefined exists only as the
    // named constant.
    explicit ColorCoding(uint8_t value);

    static const ColorCoding Mono8, YUV411, YUV422, YUV444, RGB24, Mono16, RGB48, SignedMono8, SignedRGB48, Raw8,
        Raw16, Mono12, Raw12, Float32, BGR24, BGRA32, ARGB32, RGB24Planar, RGB8, BGR8, BGRA8, Undefined;

    explicit operator uint8_t() const noexcept { return id_; }
    uint8_t GetId() const noexcept { return id_; }

    friend bool operator==(ColorCoding a, ColorCoding b) noexcept { return a.id_ == b.id_; }

    // "Mono 8 bit", "YUV 4:2:2", ...; empty for Undefined.
    std::string ToString() const;
    // The member name: "Mono8", "YUV422", ...
    std::string GetName() const;
    float GetBytesPerPixel() const;
    uint8_t GetChannels() const;
    bool GetMonochromatic() const;
    bool GetRaw() const;

private:
    struct Unchecked {};
    constexpr ColorCoding(Unchecked, uint8_t id) noexcept : id_(id) {}

    uint8_t id_;
};

inline const ColorCoding ColorCoding::Mono8{Unchecked{}, 0};
inline const ColorCoding ColorCoding::YUV411{Unchecked{}, 1};
inline const ColorCoding ColorCoding::YUV422{Unchecked{}, 2};
inline const ColorCoding ColorCoding::YUV444{Unchecked{}, 3};
inline const ColorCoding ColorCoding::RGB24{Unchecked{}, 4};
inline const ColorCoding ColorCoding::Mono16{Unchecked{}, 5};
inline const ColorCoding ColorCoding::RGB48{Unchecked{}, 6};
inline const ColorCoding ColorCoding::SignedMono8{Unchecked{}, 7};
inline const ColorCoding ColorCoding::SignedRGB48{Unchecked{}, 8};
inline const ColorCoding ColorCoding::Raw8{Unchecked{}, 9};
inline const ColorCoding ColorCoding::Raw16{Unchecked{}, 10};
inline const ColorCoding ColorCoding::Mono12{Unchecked{}, 11};
inline const ColorCoding ColorCoding::Raw12{Unchecked{}, 12};
inline const ColorCoding ColorCoding::Float32{Unchecked{}, 13};
inline const ColorCoding ColorCoding::BGR24{Unchecked{}, 14};
inline const ColorCoding ColorCoding::BGRA32{Unchecked{}, 15};
inline const ColorCoding ColorCoding::ARGB32{Unchecked{}, 16};
inline const ColorCoding ColorCoding::RGB24Planar{Unchecked{}, 17};
inline const ColorCoding ColorCoding::RGB8{Unchecked{}, 4};
inline const ColorCoding ColorCoding::BGR8{Unchecked{}, 14};
inline const ColorCoding ColorCoding::BGRA8{Unchecked{}, 15};
inline const ColorCoding ColorCoding::Undefined{Unchecked{}, 18};

// A two-dimensional array, row by row: element (row, column) is
// Values[row * Columns + column].
template <class T>
struct Matrix {
    uint32_t Rows = 0;
    uint32_t Columns = 0;
    std::vector<T> Values;
    bool Empty() const noexcept { return Values.empty(); }
    const T& At(uint32_t row, uint32_t column) const { return Values.at(static_cast<size_t>(row) * Columns + column); }
};

// One video mode a camera offers: its number, its colour codings and its
// largest image.
struct VideoModeDescriptor {
    uint8_t VideoMode = 0;
    std::vector<ColorCoding> ColorCodings;
    uint16_t MaxImageSizeX = 0;
    uint16_t MaxImageSizeY = 0;
    // "Mode 2 (2048 x 1088)".
    std::string Text;
    const std::string& ToString() const noexcept { return Text; }
};

} // namespace VynUSB3

template <>
struct std::hash<VynUSB3::ColorCoding> {
    size_t operator()(VynUSB3::ColorCoding coding) const noexcept { return coding.GetId(); }
};
