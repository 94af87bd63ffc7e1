/*
 * Builds the full simulated colour camera in three parts: its feature list for one firmware
 * revision, its unit map and its vendor peripheral layout. FullSet starts from the same inquiry
 * and control layout for every revision. The revision then decides where the LUT index lives,
 * whether Luma is an inquiry feature or a bare control register, and whether the readable and
 * writable bits appear in the inquiry words. The start values come from FullSetStart, so tests can
 * compare against them.
 */
#include "sim/SimFeatureSet.h"

#include "core/Exception.h"

namespace CVynUSB3::Sim {

using namespace FeatureRegister;

std::vector<SimFeature> SimFeature::FullSet(uint16_t revision)
{
    // Only revisions 0, 1 and 2 exist; any higher revision throws.
    if (revision > 2)
        throw ArgumentOutOfRangeException(L"revision");
    namespace I = FeatureIndex;
    namespace S = FullSetStart;
    const uint32_t manual = Readable | Writable;

    SimFeature whiteBalance =
        Integer(I::WhiteBalance, 0, 1023, S::WhiteBalanceVR, manual | AutoCapable | OnePushCapable | OnOffCapable);
    // The second value goes into bits 23..12. On is not set, so white balance starts off.
    whiteBalance.control |= S::WhiteBalanceUB << 12;
    SimFeature gamma = Integer(I::Gamma, 40, 100, S::Gamma, manual | OnOffCapable);
    gamma.control |= On;
    // Before revision 2, the LUT index shares the Gamma control word, in bits 23..12.
    if (revision < 2)
        gamma.control |= S::LutIndex << 12;
    SimFeature edge = Integer(I::EdgeDetectionThreshold, 0, 255, 64, manual | OnOffCapable);
    SimFeature thresholds = Integer(I::PolarizedSaturationThresholds, 0, 4095, S::ThresholdMax, manual | OnOffCapable);
    thresholds.control |= S::ThresholdMin << 12;
    // The exposure and the gain are what a sequencer page usually changes.
    SimFeature shutter =
        IntegerInBlock(I::Shutter, 10, 1000000, S::ShutterMicroseconds, manual | AutoCapable | SequencerManaged);
    // In auto mode each read moves the shutter 2500 up from 10000, so it reaches the target of
    // 20000 after four reads and stays there.
    shutter.autoTarget = 20000;
    shutter.autoStep = 2500;

    std::vector<SimFeature> features{
        Integer(I::Brightness, 0, 1023, S::Brightness, manual),
        Integer(I::Contrast, 0, 255, S::Contrast, manual),
        Integer(I::Sharpness, 0, 7, 2, manual),
        whiteBalance,
        Integer(I::Hue, 0, 255, S::Hue, manual),
        Integer(I::Saturation, 0, 255, S::Saturation, manual),
        gamma,
        shutter,
        Integer(I::Gain, 0, 4095, 100, manual | AutoCapable | SequencerManaged),
        IntegerInBlock(I::AutoExposureLimit, 10, 1000000, 100000, manual),
        Integer(I::AutoExposureRef, 0, 4095, 2048, manual),
        Float(I::Temperature, 0.0f, 0.0f, 42.5f, Readable),
        Integer(I::DigitalGain, 0, 255, 32, manual),
        Integer(I::VirtualAngle, 0, 359, 0, manual),
        Integer(I::CDSGain, 0, 3, 1, manual),
        Integer(I::MaxFullWellCapacity, 0, 1, 0, manual),
        edge,
        Integer(I::WhiteBalanceRed, 0, 4095, 1024, manual),
        Integer(I::WhiteBalanceGreen, 0, 4095, 1024, manual),
        Integer(I::WhiteBalanceBlue, 0, 4095, 1024, manual),
        thresholds,
        // The timings are read-only floats in seconds.
        Float(I::ShutterResolution, 1e-6f, 1e-6f, 1e-6f, Readable),
        Float(I::HighResShutter, 1e-5f, 1.0f, 0.01f, Readable),
        Float(I::HighResFramePeriod, 0.008f, 1.008f, 0.018f, Readable),
        Float(I::HighResLinePeriod, 0.008f / 1024, 1.008f / 1024, 0.018f / 1024, Readable),
    };
    SimFeature lutIndex = Integer(I::LutIndex, 0, 7, revision == 2 ? S::LutIndex : 0, manual);
    // A zero inquiry word makes the feature absent, so older revisions expose no separate
    // LutIndex.
    if (revision < 2)
        lutIndex.inquiry = 0; // the index lives in the Gamma register
    features.push_back(lutIndex);
    if (revision == 0) {
        // Luma without an inquiry word: its value in the control register.
        SimFeature luma = Integer(I::Luma, 0, 4095, S::Luma, Readable);
        luma.inquiry = 0;
        features.push_back(luma);
        // Runs after Luma and LutIndex are appended, but their inquiry words are already 0, so
        // they gain no unlisted capabilities. Every other feature moves its readable and writable
        // bits out of the inquiry word.
        for (SimFeature& feature : features) {
            feature.unlistedCapabilities = feature.inquiry & (Readable | Writable);
            feature.inquiry &= ~(Readable | Writable);
        }
    } else {
        features.push_back(IntegerInBlock(I::Luma, 0, 0xFFFFFFFF, S::Luma, Readable));
    }
    return features;
}

UnitMapImage FullSetUnitMap()
{
    constexpr uint32_t celsius = 5;
    UnitMapImage map = UnitMapImage::Default();
    // Appends Temperature to the default map with the unit code built from the celsius value, and
    // with no further optional field.
    map.entries.push_back({FeatureIndex::Temperature, UnitMapImage::Code(false, 0, celsius), std::nullopt});
    return map;
}

SimPeripherals FullSetPeripherals()
{
    SimPeripherals layout;
    // Sets the presence bit of the matrix peripheral. Its block keeps its default zeros.
    layout.peripheralPresence |= PeripheralRegister::PresenceBit(MatrixPeripheralIndex);
    layout.unitMap = FullSetUnitMap();
    return layout;
}

} // namespace CVynUSB3::Sim
