// One partial-scan mode's "VideoModeSettings" element of the camera settings file.

#include "video/PartialScanDescriptor.h"

#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "video/ChunkDataFields.h"
#include "video/FrameCombinerControl.h"

#include <cmath>
#include <string>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// One space both joins list values when saving and splits them when loading, so a value whose own
// text contained a space would come back as two values.
constexpr const wchar_t* kSeparator = L" ";
// ToText of a float keeps this many significant digits.
constexpr int kSavedRateDigits = 6;

void Append(List<XmlNode>& children, const wchar_t* name, std::wstring text)
{
    XmlNode::AddTextChild(children, name, std::move(text));
}

// Casts to unsigned int so that one Xml::ToText overload writes every unsigned field; 8-bit and
// 16-bit values reach this function already widened to uint32_t.
std::wstring Number(uint32_t value)
{
    return Xml::ToText(static_cast<unsigned int>(value));
}

// The texts of a list joined with one space; the empty text for none.
template <class T, class TextOf>
std::wstring Joined(const Array<T>& values, TextOf textOf)
{
    // Each value is turned to text by textOf before the join, so values {A, B} give "A B" and a
    // single value gives just its own text.
    Array<String> texts(values.Count());
    for (size_t i = 0; i < values.Count(); ++i)
        texts[i] = String(textOf(values[i]));
    return StringUtils::Join(texts, kSeparator).ToStd();
}

// The values of a text split at every space; an empty text gives none.
template <class T, class FromText>
Array<T> Separated(const XmlNode& node, FromText fromText)
{
    // Every piece is converted before the list is returned, so the setter that follows receives
    // the whole list in one call rather than one value at a time.
    const Array<String> texts = StringUtils::Split(String(node.text), kSeparator);
    Array<T> values(texts.Count());
    for (size_t i = 0; i < texts.Count(); ++i)
        values[i] = fromText(texts[i].CStr());
    return values;
}

// Half a unit of the last significant digit a saved rate keeps.
float TextRounding(float rate)
{
    // Zero would make log10 return minus infinity, and a non-finite rate has no digits. Both get
    // no rounding allowance and must sit within the limits by the scale step alone.
    if (rate == 0.0f || !std::isfinite(rate))
        return 0.0f;
    // Example: a rate of 30.0 has exponent floor(1.477) = 1, so the allowance is 0.5 * 10^(1 - 5)
    // = 0.00005. A rate of 0.25 has exponent -1 and gets 0.5 * 10^-6.
    const double exponent = std::floor(std::log10(std::fabs(static_cast<double>(rate))));
    return static_cast<float>(0.5 * std::pow(10.0, exponent - (kSavedRateDigits - 1)));
}

// Finds a child of the element and hands it to apply when it is present.
class Children {
public:
    // Holds a reference to the element's child list, so a Children must not outlive the element it
    // was built from.
    explicit Children(const XmlNode& element) noexcept : children_(element.children) {}

    // An absent child leaves its setting as it is, so loading a file that lacks an element never
    // resets that setting.
    template <class Apply>
    void With(const wchar_t* name, Apply apply) const
    {
        if (const XmlNode* node = XmlNode::FindChild(children_, name))
            apply(*node);
    }

    // Unsigned values are read at the setter's width: a wider number is no
    // value of the field and is refused as any other malformed text, before
    // the setter runs, rather than cut to its low bits.
    template <class T, class Setter>
    void Unsigned(const wchar_t* name, Setter setter) const
    {
        With(name, [&](const XmlNode& node) { setter(Xml::Parse<T>(node)); });
    }

    // The text is parsed as bool before the setter is reached, so whatever Xml::Parse does with
    // text it does not accept happens without the setter running.
    template <class Setter>
    void Bool(const wchar_t* name, Setter setter) const
    {
        With(name, [&](const XmlNode& node) { setter(Xml::Parse<bool>(node)); });
    }

private:
    const List<XmlNode>& children_;
};

// The setters of a rectangle: the image or the light-meter region.
struct RegionSetters {
    using Setter = void (PartialScanDescriptor::*)(uint16_t);
    // The aggregate order is startX, startY, sizeX, sizeY. The brace lists in FromXml therefore
    // give the two start setters first; swapping them would hand sizes to start setters.
    Setter startX, startY, sizeX, sizeY;
};

// "<prefix>SizeX", "<prefix>SizeY", "<prefix>StartX", "<prefix>StartY" in this
// order; each size goes in with its start at 0, so that any stored size fits
// before the stored start is applied.
void LoadRegion(PartialScanDescriptor& mode, const Children& saved, const std::wstring& prefix,
                const RegionSetters& set)
{
    // Example: with a sensor width of 1024, a stored start of 512 and a saved width of 800,
    // setting the width first would fail the end check at 512 + 800 = 1312. Once the start drops
    // to 0 the width passes, and the saved start is applied afterwards.
    saved.Unsigned<uint16_t>((prefix + L"SizeX").c_str(), [&](uint16_t width) {
        (mode.*set.startX)(0);
        (mode.*set.sizeX)(width);
    });
    saved.Unsigned<uint16_t>((prefix + L"SizeY").c_str(), [&](uint16_t height) {
        (mode.*set.startY)(0);
        (mode.*set.sizeY)(height);
    });
    // The starts come last, so each one is checked against the size just restored. If a start is
    // missing from the file, the 0 that the size step put there stays.
    saved.Unsigned<uint16_t>((prefix + L"StartX").c_str(), [&](uint16_t startX) { (mode.*set.startX)(startX); });
    saved.Unsigned<uint16_t>((prefix + L"StartY").c_str(), [&](uint16_t startY) { (mode.*set.startY)(startY); });
}

} // namespace

// Each optional group is written under the same availability test that FromXml checks before
// reading it back, so a file lists only settings the mode has.
void PartialScanDescriptor::ToXml(List<XmlNode>& children)
{
    // Colour coding and the image rectangle are the only elements written without an availability
    // test.
    Append(children, L"ColorCoding", GetCurrentColorCoding().GetText());
    if (GetPolarizedOutputAvailable())
        Append(children, L"PolarizedOutput", PolarizedOutputText(GetPolarizedOutput()));
    if (GetADCResolutionAvailable())
        Append(children, L"ADCResolution", Number(GetADCResolution()));
    if (GetBinningAvailable()) {
        Append(children, L"HorizontalBinning", Number(GetHorizontalBinning()));
        Append(children, L"VerticalBinning", Number(GetVerticalBinning()));
        // The enabled list is written only when the camera offers some binning property. An empty
        // enabled list gives an empty element, which FromXml reads back as no properties.
        if (GetAvailableBinningProperties().Count() != 0)
            Append(children, L"EnabledBinningProperties",
                   Joined(GetEnabledBinningProperties(), BinningPropertyText));
    }
    Append(children, L"ImageSizeX", Number(GetImageSizeX()));
    Append(children, L"ImageSizeY", Number(GetImageSizeY()));
    Append(children, L"ImageStartX", Number(GetImageStartX()));
    Append(children, L"ImageStartY", Number(GetImageStartY()));
    // Availability here is the combiner control's alone, matching the test in FromXml.
    // GetFrameCombinerSize, by contrast, also needs the mode feature and returns 1 without it.
    if (frameCombiner_->GetAvailable()) {
        Append(children, L"FrameCombinerSize", Number(GetFrameCombinerSize()));
        if (frameCombiner_->GetExternalFlushAvailable()) {
            Append(children, L"FrameCombinerExternalFlushEnable",
                   Xml::ToText(frameCombiner_->GetExternalFlushEnabled()));
            Append(children, L"FrameCombinerExternalFlushInput", Number(frameCombiner_->GetExternalFlushInput()));
            Append(children, L"InvertExternalFlushInput", Xml::ToText(frameCombiner_->GetInvertExternalFlushInput()));
        }
    }
    if (GetChunkDataAvailable()) {
        Append(children, L"EnableChunkData", Xml::ToText(GetEnableChunkData()));
        // Fields are saved by name through ChunkDataFieldName and read back by
        // ChunkDataFieldFromName.
        Append(children, L"EnabledChunkDataFields", Joined(GetEnabledChunkDataFields(), ChunkDataFieldName));
    }
    if (GetShutterFloorAvailable())
        Append(children, L"ShutterFloor", Number(GetShutterFloor()));
    if (GetDisableOverlapAvailable())
        Append(children, L"DisableOverlap", Xml::ToText(GetDisableOverlap()));
    if (GetExposureModeAvailable())
        Append(children, L"ExposureMode", CVynUSB3::ToText(GetExposureMode()));
    if (GetPacketSizeAvailable())
        Append(children, L"PacketSize", Number(GetPacketSize()));
    if (GetPreserveRatesAvailable())
        Append(children, L"PreserveRates", Xml::ToText(GetPreserveRates()));
    // The rate is written with kSavedRateDigits significant digits, which is why loading passes it
    // through SavedFrameRateWithinLimits.
    if (GetFrameRateAvailable())
        Append(children, L"FrameRate", Xml::ToText(GetFrameRate()));
    if (GetLinePeriodAvailable())
        Append(children, L"LinePeriod", Number(GetLinePeriod()));
    if (GetLightMeterROIAvailable()) {
        Append(children, L"LightMeterROISizeX", Number(GetLightMeterROISizeX()));
        Append(children, L"LightMeterROISizeY", Number(GetLightMeterROISizeY()));
        Append(children, L"LightMeterROIStartX", Number(GetLightMeterROIStartX()));
        Append(children, L"LightMeterROIStartY", Number(GetLightMeterROIStartY()));
    }
    if (GetDualVideoOutputAvailable()) {
        Append(children, L"DualVideoOutputEnable", Xml::ToText(GetDualVideoOutputEnable()));
        // DualPolarizedOutput needs both dual video and polarized output, matching the two Require
        // checks in GetDualPolarizedOutput.
        if (GetPolarizedOutputAvailable())
            Append(children, L"DualPolarizedOutput", PolarizedOutputText(GetDualPolarizedOutput()));
    }
}

void PartialScanDescriptor::FromXml(const XmlNode* element)
{
    // A null element leaves every setting unchanged.
    if (element == nullptr)
        return;
    // One FormatChanged for the whole mode rather than one per setting.
    ChangeGuard guard(*this);
    const Children saved(*element);
    saved.With(L"ColorCoding", [&](const XmlNode& node) { SetColorCoding(ColorCoding::FromText(node.text.c_str())); });
    if (GetPolarizedOutputAvailable())
        saved.With(L"PolarizedOutput",
                   [&](const XmlNode& node) { SetPolarizedOutput(PolarizedOutputFromText(node.text.c_str())); });
    if (GetADCResolutionAvailable())
        saved.Unsigned<uint8_t>(L"ADCResolution", [&](uint8_t bits) { SetADCResolution(bits); });
    // Binning is restored before the image rectangle. Each factor setter refreshes the geometry
    // group, and the rectangle checks read the units and limits held after that refresh.
    if (GetBinningAvailable()) {
        saved.Unsigned<uint8_t>(L"HorizontalBinning", [&](uint8_t factor) { SetHorizontalBinning(factor); });
        saved.Unsigned<uint8_t>(L"VerticalBinning", [&](uint8_t factor) { SetVerticalBinning(factor); });
        if (GetAvailableBinningProperties().Count() != 0)
            saved.With(L"EnabledBinningProperties", [&](const XmlNode& node) {
                SetEnabledBinningProperties(Separated<BinningProperty>(node, BinningPropertyFromText));
            });
    }
    // The start setters come first, matching the field order of RegionSetters.
    LoadRegion(*this, saved, L"Image",
               {&PartialScanDescriptor::SetImageStartX, &PartialScanDescriptor::SetImageStartY,
                &PartialScanDescriptor::SetImageSizeX, &PartialScanDescriptor::SetImageSizeY});
    if (frameCombiner_->GetAvailable()) {
        saved.Unsigned<uint16_t>(L"FrameCombinerSize", [&](uint16_t size) { SetFrameCombinerSize(size); });
        if (frameCombiner_->GetExternalFlushAvailable()) {
            saved.Bool(L"FrameCombinerExternalFlushEnable",
                       [&](bool on) { frameCombiner_->SetExternalFlushEnabled(on); });
            // The input is read as uint8_t, so a saved value above 255 is refused rather than
            // wrapped.
            saved.Unsigned<uint8_t>(L"FrameCombinerExternalFlushInput",
                                    [&](uint8_t input) { frameCombiner_->SetExternalFlushInput(input); });
            saved.Bool(L"InvertExternalFlushInput", [&](bool on) { frameCombiner_->SetInvertExternalFlushInput(on); });
        }
    }
    if (GetChunkDataAvailable()) {
        saved.Bool(L"EnableChunkData", [&](bool on) { SetEnableChunkData(on); });
        saved.With(L"EnabledChunkDataFields", [&](const XmlNode& node) {
            SetEnabledChunkDataFields(Separated<ChunkDataField>(node, ChunkDataFieldFromName));
        });
    }
    if (GetShutterFloorAvailable())
        saved.Unsigned<uint32_t>(L"ShutterFloor", [&](uint32_t value) { SetShutterFloor(value); });
    if (GetDisableOverlapAvailable())
        saved.Bool(L"DisableOverlap", [&](bool on) { SetDisableOverlap(on); });
    if (GetExposureModeAvailable())
        saved.With(L"ExposureMode",
                   [&](const XmlNode& node) { SetExposureMode(ExposureModeFromText(node.text.c_str())); });
    // PreserveRates goes first so that the packet size keeps the rates as saved.
    if (GetPreserveRatesAvailable())
        saved.Bool(L"PreserveRates", [&](bool on) { SetPreserveRates(on); });
    if (GetPacketSizeAvailable())
        saved.Unsigned<uint32_t>(L"PacketSize", [&](uint32_t size) { SetPacketSize(size); });
    // FrameRate comes after PreserveRates and PacketSize, whose setters refresh timing. The saved
    // rate is therefore pulled into the limits the camera reports after those changes.
    if (GetFrameRateAvailable())
        saved.With(L"FrameRate",
                   [&](const XmlNode& node) { SetFrameRate(SavedFrameRateWithinLimits(Xml::Parse<float>(node))); });
    if (GetLinePeriodAvailable())
        saved.Unsigned<uint32_t>(L"LinePeriod", [&](uint32_t period) { SetLinePeriod(period); });
    // The light-meter rectangle is validated against the same image geometry units and limits as
    // the image rectangle, which were restored above.
    if (GetLightMeterROIAvailable())
        LoadRegion(*this, saved, L"LightMeterROI",
                   {&PartialScanDescriptor::SetLightMeterROIStartX, &PartialScanDescriptor::SetLightMeterROIStartY,
                    &PartialScanDescriptor::SetLightMeterROISizeX, &PartialScanDescriptor::SetLightMeterROISizeY});
    if (GetDualVideoOutputAvailable()) {
        saved.Bool(L"DualVideoOutputEnable", [&](bool on) { SetDualVideoOutputEnable(on); });
        if (GetPolarizedOutputAvailable())
            saved.With(L"DualPolarizedOutput", [&](const XmlNode& node) {
                SetDualPolarizedOutput(PolarizedOutputFromText(node.text.c_str()));
            });
    }
}

// Example: with frameRateScale_ of 100 and a saved rate of 30.0, slack is 0.01 + 0.00005. If the
// maximum is 29.995, the rate is over by 0.005 and becomes 29.995. A saved 30.5 against a maximum
// of 30 stays 30.5, and SetFrameRate refuses it. A NaN fails both tests and is returned unchanged.
float PartialScanDescriptor::SavedFrameRateWithinLimits(float rate)
{
    // The camera's limits are whole steps of its scale while the rate it runs
    // at is not, and the file keeps 6 significant digits of that rate.
    const float slack = 1.0f / static_cast<float>(frameRateScale_) + TextRounding(rate);
    const float maximum = GetMaxFrameRate();
    const float minimum = GetMinFrameRate();
    if (rate > maximum && rate - maximum <= slack)
        return maximum;
    if (rate < minimum && minimum - rate <= slack)
        return minimum;
    return rate;
}

} // namespace CVynUSB3
