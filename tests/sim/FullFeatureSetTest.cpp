/*
 * Exercises the simulated family-5 camera at feature-set revisions 0, 1 and 2 through the register
 * reads and writes of a CameraLink. FullCamera wraps one link and turns feature indices into the
 * addresses the tests read: control words, inquiry words and absolute blocks found through their
 * offset registers. The first tests check what each revision announces and where it keeps its
 * values, and the unit map. The rest check the couplings: writes to Shutter, Gamma, White Balance
 * or the matrix switch move other features, and a destroyed FeatureCouplings moves nothing.
 */
#include "CameraLink.h"

#include "sim/FeatureCouplings.h"
#include "sim/ImageFeatures.h"
#include "sim/SimFeatureSet.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

using namespace VynTest;
using namespace CVynUSB3::Sim::FeatureRegister;
namespace Index = CVynUSB3::Sim::FeatureIndex;

namespace {

// The capability bits that revisions 1 and 2 show in their inquiry words; revision 0 shows none of
// them.
constexpr uint32_t Manual = Readable | Writable;
// Bit 0 is the update request in both words and bit 1 switches the matrix on, so MatrixOff is an
// update request while off.
constexpr uint32_t MatrixOn = 0x3, MatrixOff = 0x1;

// A full camera of one revision on the USB layer.
class FullCamera {
public:
    // The link builds and owns the camera from this model, so every register access in a test goes
    // through the link.
    explicit FullCamera(uint16_t revision)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.fullFeatureSet = revision;
        link = std::make_unique<CameraLink>(model);
    }

    ImageFeatures& Features() { return *link->camera.GetImageFeatures(); }
    uint32_t Read(uint32_t address) { return link->ReadQuadlet(address); }
    // ASSERT_EQ in a void helper returns only from Write on failure, so the calling test goes on
    // and reports its later checks too.
    void Write(uint32_t address, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(address, value), 0); }
    // Where the camera says a feature's absolute block lies.
    uint32_t BlockOf(uint8_t index) { return BlockAddressOfOffset(Read(AbsoluteOffsetAddress(index))); }
    // Only for the float features: the third quadlet of their absolute block holds the IEEE bits
    // of the value in seconds. Shutter's block holds an integer there instead.
    float ReadSeconds(uint8_t index) { return std::bit_cast<float>(Read(BlockOf(index) + 8)); }
    uint32_t Value(uint8_t index) { return Read(ControlAddress(index)) & ValueMask; }
    // The LUT index where the revision keeps it.
    uint32_t LutIndex(uint16_t revision)
    {
        // Before revision 2 the index sits in Gamma's high value field from bit 12 up, so Gamma
        // On|3<<12|45 gives 3. From revision 2 it is the LutIndex feature's own value.
        return revision < 2 ? (Read(ControlAddress(Index::Gamma)) & HighValueMask) >> 12 : Value(Index::LutIndex);
    }

    // Public so that tests can send block writes through Transact.
    std::unique_ptr<CameraLink> link;
};

uint32_t IntegerInquiry(uint32_t minimum, uint32_t maximum, uint32_t capabilities)
{
    // The minimum goes to bit 12 and the maximum to the low bits; for example IntegerInquiry(40,
    // 100, caps) is caps | 2<<30 | 0x28064.
    return 2u << 30 | capabilities | minimum << 12 | maximum;
}

TEST(FullFeatureSet, EachRevisionOffersItsFeaturesWithTheirInquiryWords)
{
    // Indices 0-11, 15-17 and 19-24; LutIndex (29) from revision 2; Luma (32)
    // from revision 1; the timings 33-36 always.
    constexpr uint32_t commonHigh = 0xFFF00000u | 0x0001C000u | 0x00001F80u;
    struct Case {
        uint16_t revision;
        uint32_t maskHigh;
        // Revision 0 lacks bit 31, Luma's index 32. Revision 2 adds 1u<<2 in the high mask, which
        // is bit 31-29 for LutIndex.
        uint32_t featureBitsLow; // bits 31..27 of 0xF0F00408
        // Revision 0 shows 0, so every integer inquiry there carries only the range and the
        // feature's own capability bits.
        uint32_t shown;          // the capabilities an inquiry word shows of Readable | Writable
        uint32_t lumaInquiry;
    };
    const Case cases[] = {
        {0, commonHigh, 0x78000000u, 0, 0},
        {1, commonHigh, 0xF8000000u, Manual, PresenceIntegerBlock | Readable},
        {2, commonHigh | 1u << 2, 0xF8000000u, Manual, PresenceIntegerBlock | Readable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("revision " + std::to_string(c.revision));
        FullCamera camera(c.revision);
        // With the model's default settings, the upper half of the revision register is the
        // feature-set revision.
        EXPECT_EQ(camera.Read(CameraRegister::Revision) >> 16, c.revision);
        EXPECT_EQ(camera.Read(PresenceMaskHigh), c.maskHigh);
        EXPECT_EQ(camera.Read(PresenceMaskLow) & 0xF8000000u, c.featureBitsLow);
        // The low 27 bits hold the device capability bits, 0x19, whatever the revision.
        EXPECT_EQ(camera.Read(PresenceMaskLow) & 0x07FFFFFFu, 0x19u) << "the capability bits stay";

        EXPECT_EQ(camera.Read(InquiryAddress(Index::Brightness)), IntegerInquiry(0, 1023, c.shown));
        EXPECT_EQ(camera.Read(InquiryAddress(Index::WhiteBalance)),
                  IntegerInquiry(0, 1023, c.shown | AutoCapable | OnePushCapable | OnOffCapable));
        EXPECT_EQ(camera.Read(InquiryAddress(Index::Gamma)), IntegerInquiry(40, 100, c.shown | OnOffCapable));
        // No range in the word: Shutter's range is the first two quadlets of its block, 10 and
        // 1000000, checked below.
        EXPECT_EQ(camera.Read(InquiryAddress(Index::Shutter)), PresenceIntegerBlock | c.shown | AutoCapable | SequencerManaged);
        EXPECT_EQ(camera.Read(InquiryAddress(Index::Gain)), IntegerInquiry(0, 4095, c.shown | AutoCapable | SequencerManaged));
        // The float features are read-only, so of the shown bits only Readable appears.
        EXPECT_EQ(camera.Read(InquiryAddress(Index::Temperature)), PresenceFloat | (c.shown & Readable));
        EXPECT_EQ(camera.Read(InquiryAddress(Index::HighResShutter)), PresenceFloat | (c.shown & Readable));
        EXPECT_EQ(camera.Read(InquiryAddress(Index::Luma)), c.lumaInquiry);
        EXPECT_EQ(camera.Read(camera.BlockOf(Index::Shutter)), 10u);
        EXPECT_EQ(camera.Read(camera.BlockOf(Index::Shutter) + 4), 1000000u);

        // Where the values lie: Luma in its block or (revision 0) in its
        // control word, the LUT index in the Gamma register before revision 2.
        EXPECT_EQ(c.revision == 0 ? camera.Value(Index::Luma) : camera.Read(camera.BlockOf(Index::Luma) + 8),
                  FullSetStart::Luma);
        EXPECT_EQ(camera.Value(Index::Gamma), FullSetStart::Gamma);
        EXPECT_EQ(camera.LutIndex(c.revision), FullSetStart::LutIndex);
        // Before revision 2 the LutIndex inquiry reads 0, so a host finds no such feature.
        EXPECT_EQ(camera.Read(InquiryAddress(Index::LutIndex)),
                  c.revision < 2 ? 0u : IntegerInquiry(0, 7, Manual));
        if (c.revision == 2) {
            // From revision 2 the index moved out of Gamma, so its high field stays empty.
            EXPECT_EQ((camera.Read(ControlAddress(Index::Gamma)) & HighValueMask), 0u);
        }

        // Old firmware hides the bits but still takes the values.
        camera.Write(ControlAddress(Index::Brightness), 300);
        // The write is taken even at revision 0, whose inquiry words show neither Readable nor
        // Writable.
        EXPECT_EQ(camera.Value(Index::Brightness), 300u);
    }
}

TEST(FullFeatureSet, ACurrentFirmwareShowsItsOwnRevisionBesideTheLatestSet)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.revision = 0x040A0000;
    model.capabilityInquiry |= 1u << 10; // the transfer-length register
    model.fullFeatureSet = 2;
    // With this false the revision register shows the model's own revision, 0x040A, not the
    // feature-set number 2.
    model.revisionFromFeatureSet = false;
    CameraLink link(model);

    EXPECT_EQ(link.ReadQuadlet(CameraRegister::Revision) >> 16, 0x040Au);
    EXPECT_EQ(link.ReadQuadlet(InquiryAddress(Index::LutIndex)), IntegerInquiry(0, 7, Manual));
    // The added bit 10 joins the default 0x19, giving 0x419.
    EXPECT_EQ(link.ReadQuadlet(PresenceMaskLow) & 0x07FFFFFFu, 0x419u) << "the capability bits stay";
}

TEST(FullFeatureSet, TheUnitMapGivesTheShutterInMicrosecondsAndTheMatrixBlockIsThere)
{
    FullCamera camera(2);
    EXPECT_NE(camera.Read(PeripheralRegister::PeripheralPresence) & PeripheralRegister::PresenceBit(13), 0u);
    EXPECT_EQ(camera.Read(camera.Features().GetMatrixControlAddress()), 0u) << "version 0, off";

    // The header's low byte counts the entries, and each entry follows in its own quadlet after
    // the header. An entry holds the feature index in its top byte and the unit code in its low 14
    // bits.
    const uint32_t map = camera.Features().GetPeripherals().GetBlockAddress(PeripheralRegister::UnitMapIndex);
    const uint32_t header = camera.Read(map);
    const uint32_t entries = header & 0xFF;
    bool shutterFound = false, temperatureFound = false;
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t entry = camera.Read(map + 4 + 4 * k);
        if (entry >> 24 == Index::Shutter) {
            shutterFound = true;
            // static_cast<uint8_t>(-6) is 0xFA, so the expected code is 0x3FA: the exponent -6 as
            // a two's-complement byte beside 0x300.
            EXPECT_EQ(entry & 0x3FFF, 0x300u | static_cast<uint8_t>(-6)) << "decimal, 10^-6, seconds, no factor";
        }
        if (entry >> 24 == Index::Temperature) {
            temperatureFound = true;
            EXPECT_EQ(entry & 0x3FFF, 0x500u) << "degrees Celsius";
        }
    }
    EXPECT_TRUE(shutterFound);
    EXPECT_TRUE(temperatureFound);
}

TEST(FeatureCouplings, AShutterWriteMovesTheTimingsAndOtherWritesDoNot)
{
    for (uint16_t revision : {0, 1, 2}) {
        SCOPED_TRACE("revision " + std::to_string(revision));
        FullCamera camera(revision);
        // The starting timings: the frame period is 8 ms above the shutter, and the line period is
        // the frame period over 1024.
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResShutter), 0.01f);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResFramePeriod), 0.018f);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResLinePeriod), 0.018f / 1024);

        camera.Write(ControlAddress(Index::Gain), 200);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResFramePeriod), 0.018f);

        // Shutter's block value is in microseconds, so 40000 becomes 0.04 s. The frame period
        // follows it to 0.048 and the line period to 0.048/1024.
        camera.Write(camera.BlockOf(Index::Shutter) + 8, 40000);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResShutter), 0.04f);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResFramePeriod), 0.048f);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::HighResLinePeriod), 0.048f / 1024);
        EXPECT_FLOAT_EQ(camera.ReadSeconds(Index::ShutterResolution), 1e-6f) << "not a timing of the exposure";
    }
}

TEST(FeatureCouplings, GammaOffSetsTheLinearLutAndOnRestoresTheIndex)
{
    for (uint16_t revision : {0, 1, 2}) {
        SCOPED_TRACE("revision " + std::to_string(revision));
        FullCamera camera(revision);
        const uint32_t gamma = ControlAddress(Index::Gamma);
        const uint32_t word = camera.Read(gamma);

        // This keeps the On bit and the high field and changes only the value to 60.
        camera.Write(gamma, (word & ~ValueMask) | 60); // a value alone leaves the LUT
        EXPECT_EQ(camera.LutIndex(revision), FullSetStart::LutIndex);
        // Clearing On sets the LUT index to 0, the linear LUT, wherever the revision keeps it.
        camera.Write(gamma, camera.Read(gamma) & ~On);
        EXPECT_EQ(camera.LutIndex(revision), 0u);
        EXPECT_EQ(camera.Value(Index::Gamma), 60u) << "the Gamma value stays";
        camera.Write(gamma, camera.Read(gamma) & ~On); // off again: nothing moves
        EXPECT_EQ(camera.LutIndex(revision), 0u);
        // On brings back the index held before the switch off, not 0 or whatever the register last
        // held.
        camera.Write(gamma, camera.Read(gamma) | On);
        EXPECT_EQ(camera.LutIndex(revision), FullSetStart::LutIndex);
    }
}

TEST(FeatureCouplings, WhiteBalanceOnSetsTheChannelGainsAndOffMakesThemNeutral)
{
    FullCamera camera(2);
    const uint32_t whiteBalance = ControlAddress(Index::WhiteBalance);
    const uint8_t channels[] = {Index::WhiteBalanceRed, Index::WhiteBalanceGreen, Index::WhiteBalanceBlue};
    auto gains = [&] {
        std::vector<uint32_t> values;
        for (uint8_t channel : channels)
            values.push_back(camera.Value(channel));
        return values;
    };
    const std::vector<uint32_t> neutral(3, FeatureCouplings::NeutralColourGain);
    EXPECT_EQ(gains(), neutral);

    // With On clear the ratios, 500 in the high field and 300 in the low, are stored but the
    // channel gains stay neutral.
    camera.Write(whiteBalance, 500u << 12 | 300); // new ratios while off: nothing moves
    EXPECT_EQ(gains(), neutral);
    camera.Write(whiteBalance, On | 500u << 12 | 300);
    // Only the off-to-on switch derives the gains from the stored ratios; a write that stays on
    // leaves them, as the next step shows.
    EXPECT_EQ(gains(), (std::vector<uint32_t>{600, 800, 1000}));
    camera.Write(whiteBalance, On | 700u << 12 | 300); // on already: the gains stay
    EXPECT_EQ(gains(), (std::vector<uint32_t>{600, 800, 1000}));
    camera.Write(whiteBalance, 700u << 12 | 300);
    EXPECT_EQ(gains(), neutral);
}

TEST(FeatureCouplings, TheMatrixSwitchMovesTheColourStagesAndBringsThemBack)
{
    FullCamera camera(1);
    const uint32_t matrix = camera.Features().GetMatrixControlAddress();
    const uint8_t stages[] = {Index::Saturation, Index::Hue, Index::Brightness, Index::Contrast};
    auto values = [&] {
        std::vector<uint32_t> read;
        for (uint8_t stage : stages)
            read.push_back(camera.Value(stage));
        return read;
    };
    const std::vector<uint32_t> start{FullSetStart::Saturation, FullSetStart::Hue, FullSetStart::Brightness,
                                      FullSetStart::Contrast};
    // The middle of each stage's range: 511 for Brightness's 0..1023 and 127 for the others.
    const std::vector<uint32_t> middles{127, 127, 511, 127};
    EXPECT_EQ(values(), start);

    struct Step {
        uint32_t word;
        // A reference into the vectors above; steps lives in the same scope, so the references
        // stay valid.
        const std::vector<uint32_t>& expected;
    };
    const Step steps[] = {
        {MatrixOff, start},    // an update request while off
        {MatrixOn, middles},   // enabled
        {MatrixOn, middles},   // an update request while on
        {MatrixOff, start},    // disabled
    };
    for (const Step& step : steps) {
        camera.Write(matrix, step.word);
        EXPECT_EQ(values(), step.expected) << step.word;
    }
    // A 24-byte value block write beside the word moves nothing.
    ASSERT_TRUE(camera.link->Transact(WriteBlockRequest(9, matrix + 8, std::vector<uint8_t>(24, 0x10))));
    EXPECT_EQ(values(), start);
}

TEST(FullFeatureSet, TheMatrixBlockIsTheCamerasMatrixAndItsSwitchStillMovesTheColourStages)
{
    for (uint16_t revision : {0, 1, 2}) {
        CameraModel model = CameraModel::ForFamily(5);
        model.fullFeatureSet = revision;
        CameraLink link(model);
        ImageFeatures& features = *link.camera.GetImageFeatures();
        MatrixPeripheralModel& matrix = features.GetMatrix();
        const uint32_t word = features.GetMatrixControlAddress();
        EXPECT_EQ(link.ReadQuadlet(word), 0u) << "version 0, off";
        EXPECT_EQ(link.ReadQuadlet(word + 8), 0x00001000u) << "identity: 1.0, then 0";

        // Values wait in the block until the update request.
        std::vector<uint8_t> block(24, 0);
        // The block holds 16-bit values low byte first, so bytes 00 20 store 0x2000 in the first
        // value.
        block[0] = 0x00, block[1] = 0x20; // 2.0
        ASSERT_TRUE(link.Transact(WriteBlockRequest(9, word + 8, block)));
        EXPECT_EQ(matrix.GetStoredValues()[0], 0x2000);
        // A block write changes only the stored values; the applied ones keep the identity until
        // an update request.
        EXPECT_EQ(matrix.GetAppliedValues()[0], SimMatrix::One);
        ASSERT_EQ(link.WriteQuadlet(word, MatrixOn), 0);
        EXPECT_EQ(matrix.GetAppliedValues()[0], 0x2000);
        EXPECT_EQ(link.ReadQuadlet(word), MatrixOn);
        // One block write and one update request counted, because the MatrixOn word is itself the
        // request.
        EXPECT_EQ(matrix.GetBlockWrites(), 1u);
        EXPECT_EQ(matrix.GetUpdateRequests(), 1u);
        EXPECT_EQ(link.ReadQuadlet(ControlAddress(Index::Brightness)) & ValueMask, 511u)
            << "the matrix switch moved Brightness to the middle, revision " << revision;
        ASSERT_EQ(link.WriteQuadlet(word, MatrixOff), 0);
        EXPECT_EQ(link.ReadQuadlet(ControlAddress(Index::Brightness)) & ValueMask, FullSetStart::Brightness);
    }
}

TEST(FeatureCouplings, DetachWhenDestroyedAndJoinOnlyTheFeaturesAModelHas)
{
    RegisterSpace space;
    FeatureRegisterModel model(space, SimFeature::Typical()); // no timings, no channel gains, no LutIndex
    // Gamma on with LUT 3 in the high field; a Typical model has no LutIndex feature, so the index
    // lives here.
    model.SetControl(6, On | 3u << 12 | 45);                  // Gamma on with LUT 3
    auto couplings = std::make_unique<FeatureCouplings>(space, model);
    space.DefineMemory(0x1000, 16);
    couplings->WatchMatrixSwitch(0x1000);

    // The word without On switches Gamma off, which clears the high field to LUT 0.
    ASSERT_EQ(space.WriteQuadlet(ControlAddress(6), 3u << 12 | 45), ResponseCode::Complete); // Gamma off
    EXPECT_EQ(model.GetControl(6) & HighValueMask, 0u);
    ASSERT_EQ(space.WriteQuadlet(0x1000, MatrixOn), ResponseCode::Complete);
    // The matrix switch moves Brightness to the middle of this model's range 0..255.
    EXPECT_EQ(model.GetControl(0) & ValueMask, 127u) << "Brightness 0..255 in the middle";

    // After the couplings are destroyed, writes to the matrix word and to Gamma reach only the
    // registers: Brightness stays at 127 and no LUT index comes back.
    couplings.reset();
    ASSERT_EQ(space.WriteQuadlet(0x1000, MatrixOff), ResponseCode::Complete);
    EXPECT_EQ(model.GetControl(0) & ValueMask, 127u);
    ASSERT_EQ(space.WriteQuadlet(ControlAddress(6), On | 45), ResponseCode::Complete);
    EXPECT_EQ(model.GetControl(6) & HighValueMask, 0u) << "no LUT index restored";
}

} // namespace
