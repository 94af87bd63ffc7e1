#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The pixel format of an image: one of 19 ids (18 codings and Undefined).
// Whether a frame counts as colour is decided here and nowhere else.
class ColorCoding {
public:
    enum Id : uint32_t {
        Mono8 = 0,
        YUV411 = 1,
        YUV422 = 2,
        YUV444 = 3,
        RGB24 = 4,
        Mono16 = 5,
        RGB48 = 6,
        SignedMono8 = 7,
        SignedRGB48 = 8,
        Raw8 = 9,
        Raw16 = 10,
        Mono12 = 11,
        Raw12 = 12,
        Float32 = 13,
        BGR24 = 14,
        BGRA32 = 15,
        ARGB32 = 16,
        RGB24Planar = 17,
        Undefined = 18,
        RGB8 = RGB24,
        BGR8 = BGR24,
        BGRA8 = BGRA32,
    };
    static constexpr uint32_t kIdCount = 19;

    // Id 0 (Mono 8 bit), as value-initialised arrays of codings expect.
    constexpr ColorCoding() noexcept = default;
    // Ids of 19 or more raise the argument error "Invalid ColorCoding id.".
    constexpr ColorCoding(Id id) : id_(Checked(id)) {}
    explicit constexpr ColorCoding(uint32_t id) : id_(Checked(id)) {}

    constexpr uint32_t GetId() const noexcept { return id_; }
    // "Mono 8 bit", "YUV 4:2:2", ...; empty for Undefined.
    const wchar_t* GetText() const noexcept;
    // The first id 0 to 18 whose text equals `text` exactly (the empty text
    // is Undefined); any other text raises the argument error "Invalid
    // ColorCoding id." (sentence form).
    static ColorCoding FromText(const wchar_t* text);
    // The public member name: "Mono8", "YUV422", ..., "Undefined".
    const wchar_t* GetName() const noexcept;
    // 1.5 for YUV 4:1:1, Mono 12 bit and Raw 12 bit; 0 for Undefined.
    float GetBytesPerPixel() const noexcept { return static_cast<float>(HalfBytesPerPixel(id_)) / 2.0f; }
    // Twice the bytes per pixel, so that sizes can be computed exactly.
    uint32_t GetHalfBytesPerPixel() const noexcept { return HalfBytesPerPixel(id_); }
    uint32_t GetChannels() const noexcept;
    bool IsColor() const noexcept { return IsColorId(id_); }
    bool IsMonochromatic() const noexcept { return !IsColorId(id_); }
    // True for Raw 8 bit and Raw 16 bit only.
    bool IsRaw() const noexcept { return id_ == Raw8 || id_ == Raw16; }
    // RGB 24 bit planar keeps three full planes, one byte per sample.
    bool IsPlanar() const noexcept { return id_ == RGB24Planar; }
    uint32_t GetPlanes() const noexcept { return IsPlanar() ? 3u : 1u; }

    // The same rules for an id that may lie outside the table (0 bytes, monochrome).
    static uint32_t HalfBytesPerPixel(uint32_t id) noexcept;
    static bool IsColorId(uint32_t id) noexcept;

    friend constexpr bool operator==(ColorCoding a, ColorCoding b) noexcept { return a.id_ == b.id_; }

private:
    static constexpr uint32_t Checked(uint32_t id)
    {
        if (id >= kIdCount)
            ThrowInvalidId();
        return id;
    }
    [[noreturn]] static void ThrowInvalidId();

    uint32_t id_ = Mono8;
};

static_assert(sizeof(ColorCoding) == 4);

} // namespace CVynUSB3
