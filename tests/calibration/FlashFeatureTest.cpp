// The FlashFeature record: what Store writes, when a record counts as
// valid, the order Restore applies it in, and colour codings beyond four
// bits.

#include "FlashRig.h"

#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

using namespace VynFlashTest;
using VynTestSupport::MessageOf;

namespace {

// Returns word number word of bytes, low byte first; bytes must hold at least 4 * word + 4
// entries.
uint32_t LittleEndianWord(const std::vector<uint8_t>& bytes, size_t word)
{
    return static_cast<uint32_t>(bytes[4 * word]) | static_cast<uint32_t>(bytes[4 * word + 1]) << 8 |
           static_cast<uint32_t>(bytes[4 * word + 2]) << 16 | static_cast<uint32_t>(bytes[4 * word + 3]) << 24;
}

} // namespace

TEST(FlashFeature, StoreWritesTheSettingsAsOneRecordBlock)
{
    FlashCamera rig;
    ISOController& streaming = rig.camera->GetStreamingController();
    VideoSource& source = rig.camera->GetVideoSource();
    streaming.SetUseBulkEndPoint(true);
    streaming.SetDisableIdleStates(false);
    streaming.SetXferPeriods(8);
    streaming.SetXferRequests(32);
    source.SetImageTimeout(10000);
    source.SetFlip(FlipMode::None);
    source.SetRotate(RotateMode::None);
    source.SetBitmapColorCoding(ColorCoding::BGR24);
    source.SetAutoBitmapColorCoding(true);

    const uint64_t start = rig.LogPosition();
    rig.camera->GetFlashFeatureHelper().Store();
    const Entries entries = rig.LogSince(start);

    // Store is a single block write, with no read of the record before it.
    ASSERT_EQ(entries.size(), 1u) << "one block write, nothing else";
    EXPECT_EQ(entries[0].kind, Sim::TransactionKind::WriteBlock);
    // The block starts 4 bytes past RecordBlock(), so it never rewrites the word at RecordBlock()
    // itself, which the version test below pokes.
    EXPECT_EQ(entries[0].address, rig.RecordBlock() + 4);
    ASSERT_EQ(entries[0].data.size(), 16u);
    // Word 0 is the tag. Word 1 has bulk in its top bit, with 8 periods and 32 requests as 0x08
    // and 0x20, like the 0x1040 noted below. Word 2 is 10000 ms as 0x2710. Word 3 has flip and
    // rotate zero, the automatic bit 23 set and BGR24 in bits 19..16.
    const uint32_t expected[] = {0xABCD0004, 0x80000820, 0x00002710, 0x008E0000};
    for (size_t word = 0; word < 4; ++word) {
        EXPECT_EQ(LittleEndianWord(entries[0].data, word), expected[word]) << "word " << word;
    }
}

TEST(FlashFeature, RestoreAppliesOnlyARecordWhoseTagIsValid)
{
    struct Case {
        uint32_t tag;
        bool applied;
    };
    // Only the upper half of the tag is checked: 0xABCD with any low half is valid, while 0xABCE
    // or zero is not.
    for (const Case& c : {Case{0xABCD0004, true}, Case{0xABCD0099, true}, Case{0xABCE0004, false},
                          Case{0x00000000, false}}) {
        FlashCamera rig;
        // Isochronous endpoint, 16 periods, 64 requests; 1234 ms; rotate 180, RGB24.
        rig.PokeRecord(c.tag, 0x00001040, 1234, 0x02040000);
        // Bulk is set just before Restore, so an applied record, which asks for isochronous, must
        // clear it, and a refused one leaves it set.
        rig.camera->GetStreamingController().SetUseBulkEndPoint(true);
        rig.camera->GetFlashFeatureHelper().Restore();
        VideoSource& source = rig.camera->GetVideoSource();
        ISOController& streaming = rig.camera->GetStreamingController();
        EXPECT_EQ(rig.camera->GetFlashFeatureHelper().GetControl().IsRecordValid(), c.applied) << std::hex << c.tag;
        EXPECT_EQ(streaming.GetUseBulkEndPoint(), !c.applied) << std::hex << c.tag;
        EXPECT_EQ(streaming.GetXferRequests(), c.applied ? 64u : ISOController::kDefaultXferRequests);
        // Without a valid record every value stays at its default; BGR24 is the coding before any
        // restore.
        EXPECT_EQ(source.GetImageTimeout(), c.applied ? 1234u : VideoSource::kDefaultImageTimeoutMs);
        EXPECT_EQ(source.GetRotate(), c.applied ? RotateMode::R180 : RotateMode::None);
        EXPECT_EQ(source.GetBitmapColorCoding(), c.applied ? ColorCoding::RGB24 : ColorCoding::BGR24);
    }
}

TEST(FlashFeature, AnUnknownFlipStopsRestoreAfterTheColourCodings)
{
    FlashCamera rig;
    // Bulk, 16 periods, 64 requests; 777 ms; flip 5, rotate 90, automatic
    // coding off, RGB24.
    rig.PokeRecord(0xABCD0004, 0x80001040, 777, 0x51040000);
    // Automatic coding starts on, so finding it off proves the colour codings were applied before
    // the flip failed.
    rig.camera->GetVideoSource().SetAutoBitmapColorCoding(true);

    EXPECT_EQ(MessageOf([&] { rig.camera->GetFlashFeatureHelper().Restore(); }), L"Invalid FlipMode id.");
    ISOController& streaming = rig.camera->GetStreamingController();
    VideoSource& source = rig.camera->GetVideoSource();
    // Streaming values and codings were applied; flip, rotate and timeout were not.
    EXPECT_TRUE(streaming.GetUseBulkEndPoint());
    EXPECT_EQ(streaming.GetXferPeriods(), 16u);
    EXPECT_EQ(streaming.GetXferRequests(), 64u);
    EXPECT_FALSE(source.GetAutoBitmapColorCoding());
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::RGB24);
    EXPECT_EQ(source.GetFlip(), FlipMode::None);
    EXPECT_EQ(source.GetRotate(), RotateMode::None) << "applied after the flip";
    EXPECT_EQ(source.GetImageTimeout(), VideoSource::kDefaultImageTimeoutMs) << "applied after the flip";

    // Flip 0 now passes, and rotate 7 is the next value refused.
    rig.PokeRecord(0xABCD0004, 0x80001040, 777, 0x07040000);
    EXPECT_EQ(MessageOf([&] { rig.camera->GetFlashFeatureHelper().Restore(); }), L"Invalid RotateMode id.");
}

TEST(FlashFeature, CodingsBeyondFourBitsComeBackAsSavedAndLeaveTheFourBitFieldAsBefore)
{
    struct Case {
        ColorCoding coding;
        uint32_t field; // bits 19..16 as a reader of four bits sees them
    };
    // The id's low four bits go to bits 19..16 and its bit 4 goes to bit 20. A four-bit reader
    // therefore sees ARGB32 as 0, the same field Mono8 leaves in the last test.
    for (const Case& c : {Case{ColorCoding::ARGB32, 0}, Case{ColorCoding::RGB24Planar, 1},
                          Case{ColorCoding::BGRA32, 15}}) {
        FlashCamera rig;
        VideoSource& source = rig.camera->GetVideoSource();
        source.SetBitmapColorCoding(c.coding);
        rig.camera->GetFlashFeatureHelper().Store();
        EXPECT_EQ((rig.PeekRecord(3) >> 16) & 15u, c.field) << c.coding.GetId();
        EXPECT_EQ((rig.PeekRecord(3) >> 20) & 1u, c.coding.GetId() >> 4) << c.coding.GetId();

        // The coding is changed before Restore, so getting it back proves it came from the record.
        source.SetBitmapColorCoding(ColorCoding::Mono8);
        rig.camera->GetFlashFeatureHelper().Restore();
        EXPECT_EQ(source.GetBitmapColorCoding(), c.coding);
    }
}

TEST(FlashFeature, AbsentOrOfAnotherVersionNothingIsReadOrWritten)
{
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    // A model whose user sets have no flash feature record.
    model.userSets->flashFeature = false;
    FlashCamera absent(model);
    FlashCamera otherVersion;
    // Another version in the block's first word; Refresh makes the device read it again.
    otherVersion.sim.GetRegisters().Poke(otherVersion.RecordBlock(), 0x01000000);
    otherVersion.camera->GetDevice().Refresh();

    for (FlashCamera* rig : {&absent, &otherVersion}) {
        const uint64_t start = rig->LogPosition();
        rig->camera->GetFlashFeatureHelper().Store();
        rig->camera->GetFlashFeatureHelper().Restore();
        // Neither Store nor Restore logs any transaction, for either camera.
        EXPECT_TRUE(rig->LogSince(start).empty());
    }
}

TEST(FlashFeature, OpeningNeverAppliesTheRecord)
{
    FlashCamera rig;
    const bool bulk = rig.camera->GetStreamingController().GetUseBulkEndPoint();
    // The record asks for the opposite endpoint and a 1234 ms timeout, so applying it would show
    // in both checks.
    rig.PokeRecord(0xABCD0004, bulk ? 0x00001040 : 0x80001040, 1234, 0x02040000);
    // Close, SetCamera(0) and Refresh open the device again.
    rig.camera->GetDevice().Close();
    rig.camera->GetDevice().SetCamera(0);
    rig.camera->GetDevice().Refresh();
    EXPECT_EQ(rig.camera->GetVideoSource().GetImageTimeout(), VideoSource::kDefaultImageTimeoutMs);
    EXPECT_EQ(rig.camera->GetStreamingController().GetUseBulkEndPoint(), bulk);
}

// Another writer may set word 3's bits 22..20 and its low half: beside the
// coding BGR24 they do not make an id, the whole record applies, and a store
// leaves them as they were read except where the coding needs bit 20.
TEST(FlashFeature, BitsOfAnotherWriterLeaveTheCodingWholeAndSurviveAStore)
{
    constexpr uint32_t kForeignWord3 = 0x21FEBEEF; // vertical, R90, automatic, BGR24, bits 22..20 set
    FlashCamera rig;
    VideoSource& source = rig.camera->GetVideoSource();
    source.SetBitmapColorCoding(ColorCoding::RGB24);
    source.SetAutoBitmapColorCoding(false);
    // Automatic coding off and RGB24 beforehand, so Restore must change both.
    rig.PokeRecord(0xABCD0004, 0x80001040, 4321, kForeignWord3);

    rig.camera->GetFlashFeatureHelper().Restore();
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::BGR24);
    EXPECT_TRUE(source.GetAutoBitmapColorCoding());
    EXPECT_EQ(source.GetFlip(), FlipMode::Vertical);
    EXPECT_EQ(source.GetRotate(), RotateMode::R90);
    EXPECT_EQ(source.GetImageTimeout(), 4321u);

    rig.camera->GetFlashFeatureHelper().Store();
    // A store right after the restore writes back the same word, foreign bits included.
    EXPECT_EQ(rig.PeekRecord(3), kForeignWord3);

    struct Case {
        ColorCoding coding;
        uint32_t word3;
    };
    // Mono8 clears bit 20 and bits 19..16; ARGB32 and RGB24Planar set bit 20; the second Mono8
    // shows bit 20 is cleared again once set. Bits 23..21, flip, rotate and the low half 0xBEEF
    // stay as read.
    for (const Case& c : {Case{ColorCoding::Mono8, 0x21E0BEEF}, Case{ColorCoding::ARGB32, 0x21F0BEEF},
                          Case{ColorCoding::RGB24Planar, 0x21F1BEEF}, Case{ColorCoding::Mono8, 0x21E0BEEF}}) {
        source.SetBitmapColorCoding(c.coding);
        rig.camera->GetFlashFeatureHelper().Store();
        EXPECT_EQ(rig.PeekRecord(3), c.word3) << std::hex << c.word3;
        source.SetBitmapColorCoding(ColorCoding::BGR24);
        rig.camera->GetFlashFeatureHelper().Restore();
        EXPECT_EQ(source.GetBitmapColorCoding(), c.coding) << c.coding.GetId();
    }
}
