/*
 * Drives the simulated camera through CameraLink with unusual or faulty settings and checks what
 * the host side sees. The cases are mode blocks carrying odd ids and sizes, absent registers
 * answering an address error, a non-default unit in the packet-size unit map, and an error planted
 * on the nth matching read. Others cover an acquisition register that lags, never starts, never
 * stops or is driven by another process. RcodeOf reads the response code of a raw quadlet read;
 * the other checks use CameraLink's ReadQuadlet and WriteQuadlet.
 */
#include "CameraLink.h"

#include "sim/ImageFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

using namespace VynTest;
using namespace CVynUSB3::Sim::ModeBlock;
namespace Video = CVynUSB3::Sim::VideoRegister;

namespace {

// The top bit, as written to and read from IsoEnable while streaming; 0 means stopped.
constexpr uint32_t Streaming = 0x80000000u;
constexpr uint32_t Acquiring = 0x40000000u; // bit 62 of the boot status

// Returns bits 12..15 of the answer's second quadlet. A missing answer, or one shorter than 8
// bytes, gives 0xFF, which no 4-bit code equals.
uint32_t RcodeOf(CameraLink& link, uint32_t address)
{
    // Shared by every call and incremented each time, wrapping from 255 back to 0, so successive
    // requests carry different labels.
    static uint8_t label = 0;
    std::optional<std::vector<uint8_t>> answer = link.Transact(ReadQuadletRequest(label++, address));
    return answer && answer->size() >= 8 ? QuadletAt(*answer, 1) >> 12 & 0xF : 0xFFu;
}

// Family 5's model with only its video settings replaced.
CameraModel WithVideo(SimVideo video)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.video = std::move(video);
    return model;
}

TEST(SimVideoFaults, TheCameraReportsTheIdsAndSizesItIsGiven)
{
    struct Case {
        const char* name;
        std::function<void(VideoModeModel&)> fault;
        uint32_t offset;
        uint32_t readBack;
    };
    // Each row plants one odd value in mode 0 and names the register offset and the exact word it
    // must read back, e.g. colour coding 19 shifted up by 24.
    const Case cases[] = {
        {"colour coding 19", [](VideoModeModel& m) { m.colorCoding = 19; }, ColorCoding, 19u << 24},
        {"polarised output 14", [](VideoModeModel& m) { m.polarizedOutput = 14; }, PolarizedOutput, 14u << 24},
        {"binning mode 2", [](VideoModeModel& m) { m.binning = 2u << 28; }, Binning, 2u << 28},
        {"exposure mode 3", [](VideoModeModel& m) { m.exposureMode = 3; }, ExposureMode, 3u << 16},
        {"unit size 0", [](VideoModeModel& m) { m.unitSizeX = m.unitSizeY = 0; }, UnitSize, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimVideo video;
        // The odd value goes into mode 0 before the link builds the camera, so the camera starts
        // with it.
        c.fault(video.modes[0]);
        CameraLink link(WithVideo(video));
        // The block is found through the camera's own pointer register, so the pointer is
        // exercised as well.
        const uint32_t block = Video::BlockAddressOfPointer(link.ReadQuadlet(Video::PointerAddress(0)));
        EXPECT_EQ(link.ReadQuadlet(block + c.offset), c.readBack);
        // Applying values and packet size must still succeed and leave the odd value reading as
        // before.
        EXPECT_EQ(link.WriteQuadlet(block + ValueSetting, ApplyValues | ApplyPacketSize), 0)
            << "the camera still takes its commands";
        EXPECT_EQ(link.ReadQuadlet(block + c.offset), c.readBack);
    }
}

TEST(SimVideoFaults, MissingSmallestSizeAndSequencerWordAnswerTheAddressError)
{
    SimVideo video;
    // Mode 0 lacks its smallest-size word and announces a sequencer word that is absent; mode 1
    // has both, for contrast.
    video.modes[0].minSizeWord.reset();
    video.modes[0].features |= HasSequencerWord;
    video.modes[0].sequencerWordMissing = true;
    video.modes[1].features |= HasSequencerWord;
    video.modes[1].sequencerWord = 0x20008200;
    CameraLink link(WithVideo(video));
    const uint32_t block0 = link.camera.GetVideo()->GetModeBlock(0)->GetBlockAddress();
    const uint32_t block1 = link.camera.GetVideo()->GetModeBlock(1)->GetBlockAddress();

    EXPECT_EQ(RcodeOf(link, block0 + MinSize), ResponseCode::AddressError);
    EXPECT_EQ(RcodeOf(link, block0 + SequencerWord), ResponseCode::AddressError);
    EXPECT_NE(link.ReadQuadlet(block0 + FeatureWord) & HasSequencerWord, 0u) << "although announced";
    EXPECT_EQ(RcodeOf(link, block1 + MinSize), ResponseCode::Complete);
    EXPECT_EQ(link.ReadQuadlet(block1 + SequencerWord), 0x20008200u);
}

TEST(SimVideoFaults, APacketSizeUnitOtherThanOneKibibyteGoesThroughTheUnitMap)
{
    CameraModel model = WithVideo(SimVideo{});
    model.fullFeatureSet = 2;
    CameraLink link(model);
    PeripheralAreaModel& peripherals = link.camera.GetImageFeatures()->GetPeripherals();
    constexpr uint32_t byte = 1;
    // Adds a unit of 64 with code (true, 10, byte) and factor 2.0 to the default map; the header
    // then reports 7 entries and 2 factors.
    peripherals.WriteUnitMap(UnitMapImage::Default().SetUnit(64, UnitMapImage::Code(true, 10, byte), 2.0f));

    const uint32_t map = peripherals.GetBlockAddress(PeripheralRegister::UnitMapIndex);
    const uint32_t header = link.ReadQuadlet(map);
    // The header keeps the entry count in its low byte and the factor count in the next byte.
    const uint32_t entries = header & 0xFF, factors = header >> 8 & 0xFF;
    ASSERT_EQ(entries, 7u);
    ASSERT_EQ(factors, 2u);
    // Entries follow the header one quadlet each from map + 4, so map + 4 × entries is the last
    // one. Its top byte is the unit, its low 13 bits the code, bit 13 says a factor applies, and
    // bits 16..19 index the factor table.
    const uint32_t last = link.ReadQuadlet(map + 4 * entries);
    EXPECT_EQ(last >> 24, 64u);
    EXPECT_EQ(last & 0x1FFF, UnitMapImage::Code(true, 10, byte));
    ASSERT_NE(last & (1u << 13), 0u);
    const uint32_t factorIndex = last >> 16 & 0xF;
    // The factor table follows the entries: with 7 entries, factor k sits at map + 32 + 4k, and
    // its bits are read as a float.
    EXPECT_EQ(std::bit_cast<float>(link.ReadQuadlet(map + 4 + 4 * entries + 4 * factorIndex)), 2.0f);
}

TEST(SimVideoFaults, AFaultCanStrikeTheNthMatchingTransaction)
{
    CameraLink link(WithVideo(SimVideo{}));
    // The planted error matches reads of ModeInquiry only and strikes the third of them. The read
    // of CurrentMode does not advance its count, and once it has struck, nothing stays pending.
    link.camera.GetFaults().Add(ControlFault::ErrorCode(ResponseCode::ConflictError).At(Video::ModeInquiry).OnNth(3));
    EXPECT_EQ(RcodeOf(link, Video::CurrentMode), ResponseCode::Complete) << "another address does not count";
    EXPECT_EQ(RcodeOf(link, Video::ModeInquiry), ResponseCode::Complete);
    EXPECT_EQ(RcodeOf(link, Video::ModeInquiry), ResponseCode::Complete);
    EXPECT_EQ(RcodeOf(link, Video::ModeInquiry), ResponseCode::ConflictError);
    EXPECT_EQ(RcodeOf(link, Video::ModeInquiry), ResponseCode::Complete);
    EXPECT_EQ(link.camera.GetFaults().GetPendingCount(), 0u);
}

TEST(SimVideoFaults, TheAcquisitionRegisterFollowsAsTheCameraIsTold)
{
    struct Step {
        uint32_t write; // written before the reads
        std::vector<uint32_t> reads; // what the next reads of 0xF0F00614 answer
    };
    struct Case {
        const char* name;
        SimAcquisition behaviour;
        std::vector<Step> steps;
    };
    // late follows a request only after two reads, never ignores start requests, elsewhere streams
    // with no request, and stuck keeps streaming after a stop.
    SimAcquisition late;
    late.readsBeforeFollowing = 2;
    SimAcquisition never;
    never.neverStarts = true;
    SimAcquisition elsewhere;
    elsewhere.startedByAnotherProcess = true;
    SimAcquisition stuck;
    stuck.neverStops = true;
    // In the "after two reads" row, the two reads after the start write still answer 0 and the
    // third answers Streaming; the stop lags the same way.
    const Case cases[] = {
        {"at once", {}, {{Streaming, {Streaming}}, {0, {0}}}},
        {"after two reads", late, {{Streaming, {0, 0, Streaming, Streaming}}, {0, {Streaming, Streaming, 0}}}},
        {"a repeated request does not restart the count", late,
         {{Streaming, {0}}, {Streaming, {0, Streaming}}}},
        {"never starts", never, {{Streaming, {0, 0, 0}}, {Streaming, {0}}}},
        {"started by another process", elsewhere, {{0xFFFFFFFF, {Streaming}}, {0, {0}}}},
        {"never stops", stuck, {{Streaming, {Streaming}}, {0, {Streaming, Streaming}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraModel model = CameraModel::ForFamily(5);
        model.acquisition = c.behaviour;
        CameraLink link(model);
        for (const Step& step : c.steps) {
            // A step whose write is 0xFFFFFFFF skips the write and only reads.
            if (step.write != 0xFFFFFFFF) {
                ASSERT_EQ(link.WriteQuadlet(CameraRegister::IsoEnable, step.write), 0);
            }
            for (uint32_t expected : step.reads) {
                EXPECT_EQ(link.ReadQuadlet(CameraRegister::IsoEnable), expected);
                EXPECT_EQ(link.ReadQuadlet(CameraRegister::BootStatusHigh), expected != 0 ? Acquiring : 0u)
                    << "bit 62 shows the state in effect";
            }
        }
    }
}

TEST(SimVideoFaults, AnotherProcessCanStartAndStopStreamingAtAnyTime)
{
    CameraLink link;
    // Another process's start and stop show at the next read, and the start-request count stays 0
    // because no request came over the link.
    link.camera.GetAcquisition().SetStartedElsewhere(true);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::IsoEnable), Streaming);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::BootStatusHigh), Acquiring);
    link.camera.GetAcquisition().SetStartedElsewhere(false);
    EXPECT_EQ(link.ReadQuadlet(CameraRegister::IsoEnable), 0u);
    EXPECT_EQ(link.camera.GetAcquisition().GetStartRequests(), 0u);
}

} // namespace
