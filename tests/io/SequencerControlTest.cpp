/*
 * Exercises SequencerControl against the simulated sequencer of SequencerCamera. It covers
 * decoding the info and capability words; checking and writing the page, page range, sources and
 * external inputs; refusing changes during acquisition; and refreshing the camera's copies
 * whenever the page shown changes. It also covers the settings element and how Refresh treats
 * register errors. Several tests rely on acquisition's frame starts to step the page, polling the
 * model for up to 60 seconds. Writes are checked through Mark and Writes, so a refused call must
 * leave no write in the log.
 */
#include "SequencerCamera.h"

#include "core/Exception.h"
#include "core/List.h"
#include "core/XmlDescribe.h"
#include "core/XmlNode.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace VynIoTest;
namespace R = CVynUSB3::Sim::SequencerRegister;

namespace {

// Checks the kind (exactly), the argument name and the whole message of an
// argument error.
template <class Error, class Body>
void ExpectArgumentError(Body&& body, const wchar_t* name, const std::wstring& message)
{
    // An exception of another type than Error is not caught here and fails the test through gtest.
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // When Error is ArgumentException, an ArgumentOutOfRangeException caught here fails the
        // check, so the kind matches exactly.
        if constexpr (std::is_same_v<Error, ArgumentException>) {
            EXPECT_EQ(dynamic_cast<const ArgumentOutOfRangeException*>(&error), nullptr) << "an out-of-range error";
        }
        EXPECT_STREQ(error.GetArgumentName(), name);
        EXPECT_EQ(error.GetMessage(), message);
    }
}

// Sets only the two capability words; every other register keeps the simulator's default.
SimSequencer WithCapabilities(uint32_t reset, uint32_t increment)
{
    SimSequencer config;
    config.resetCapabilities = reset;
    config.incrementCapabilities = increment;
    return config;
}

// Each frame start steps the page, up to the last one (no loop).
SimSequencer SteppedByFrameStarts()
{
    // No loop is set, so stepping stops at the last page.
    SimSequencer config;
    config.increment = R::SourceWord(R::FrameStart);
    return config;
}

// Enables the sequencer and acquires until the camera's frame starts moved
// it off page 0; acquisition goes on.
bool AcquireUntilStepped(SequencerCamera& camera)
{
    camera.sequencer.SetEnabled(true);
    camera.controller.SetAcquire(true);
    // Returns false if the page is still 0 after 60 seconds; acquisition is left running for the
    // caller to stop.
    return VynTestSupport::WaitUntil([&] { return camera.Model().GetPage() != 0; }, std::chrono::seconds(60));
}

} // namespace

TEST(Sequencer, TheInfoWordGivesVersionLoopAndTheHighestPage)
{
    SimSequencer config;
    // The expectations read version 1, loop available and highest page 3 from this one word.
    config.info = 0x11000004;
    SequencerCamera camera(config);
    EXPECT_TRUE(camera.sequencer.GetAvailable());
    EXPECT_EQ(camera.sequencer.GetVersion(), 1);
    EXPECT_TRUE(camera.sequencer.GetLoopAvailable());
    EXPECT_EQ(camera.sequencer.GetMaxPage(), 3);
}

TEST(Sequencer, APageOutsideTheCameraIsRefusedWithNothingWritten)
{
    SequencerCamera camera;
    struct Case {
        int page;
        const wchar_t* message;
    };
    // Page 4 is above the highest page 3, and -2 is below -1, the lowest page accepted (-1 writes
    // every page).
    for (const Case& c : {Case{4, L"Invalid value for argument Page: Invalid value 4: Page must not exceed 3."},
                          Case{-2, L"Invalid value for argument Page: Invalid value -2: Page cannot be lower than -1."}}) {
        SCOPED_TRACE(c.page);
        const size_t mark = camera.Mark();
        ExpectArgumentError<ArgumentException>([&] { camera.sequencer.SetPage(c.page); }, L"Page", c.message);
        EXPECT_TRUE(camera.Writes(mark).empty());
    }
    // No refused page reached the camera, so nothing was refreshed either.
    EXPECT_EQ(camera.refresher.calls, 0);
}

TEST(Sequencer, PageMinusOneIsWrittenAsAllOnesInTheLowByteAndReadBackSigned)
{
    SequencerCamera camera;
    const size_t mark = camera.Mark();
    camera.sequencer.SetPage(-1);
    const std::vector<Transaction> writes = camera.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, camera.Register(R::Control));
    // Page -1 goes on the wire as 0xFF in the low byte of the control word.
    EXPECT_EQ(writes[0].value & 0xFF, 0xFFu);
    EXPECT_EQ(camera.sequencer.GetPage(), -1);
    // With the cache off, GetPage reads the register, so -1 must come from reading that byte as
    // signed. The fixture's destructor switches the cache back on.
    GlobalOptions::SetRegisterCacheEnabled(false);
    EXPECT_EQ(camera.sequencer.GetPage(), -1) << "as the camera reads it back";
    EXPECT_EQ(camera.Model().GetPage(), -1);
}

TEST(Sequencer, OnlyAChangedPageIsWrittenAndThenTheCameraRefreshed)
{
    SequencerCamera camera;
    size_t writesWhenRefreshed = 0;
    size_t mark = camera.Mark();
    // Records how many writes exist when the refresh runs; a refresh before the write would record
    // 0.
    camera.refresher.onRefresh = [&] { writesWhenRefreshed = camera.Writes(mark).size(); };

    // Page 0 is already the current page, so there is neither a write nor a refresh.
    camera.sequencer.SetPage(0);
    EXPECT_TRUE(camera.Writes(mark).empty());
    EXPECT_EQ(camera.refresher.calls, 0);

    camera.sequencer.SetPage(2);
    EXPECT_EQ(camera.Writes(mark).size(), 1u);
    EXPECT_EQ(camera.refresher.calls, 1);
    EXPECT_EQ(writesWhenRefreshed, 1u) << "the refresh follows the write";
    EXPECT_EQ(camera.Model().GetPage(), 2);

    mark = camera.Mark();
    camera.sequencer.SetPage(2);
    EXPECT_TRUE(camera.Writes(mark).empty());
    EXPECT_EQ(camera.refresher.calls, 1);
}

TEST(Sequencer, CapabilityWordsListSourcesAndInputs)
{
    SequencerCamera camera(WithCapabilities(0xA0000005, 0x40008000));
    EXPECT_EQ(camera.sequencer.GetAvailableResetSources(),
              (Array<SequencerSource>{SequencerSource::External, SequencerSource::FrameStart}));
    EXPECT_EQ(camera.sequencer.GetAvailableResetExternalInputs(), (Array<uint8_t>{13, 15}));
    EXPECT_EQ(camera.sequencer.GetAvailableIncrementSources(), (Array<SequencerSource>{SequencerSource::Software}));
    EXPECT_EQ(camera.sequencer.GetAvailableIncrementExternalInputs(), (Array<uint8_t>{0}));
}

TEST(Sequencer, UnofferedSourcesAndInputsAreRefusedWithNothingWritten)
{
    SimSequencer config = WithCapabilities(0xA0000005, 0x40008000);
    config.reset = R::SourceWord(R::External); // Software is neither offered nor held
    SequencerCamera camera(config);
    const size_t mark = camera.Mark();
    ExpectArgumentError<ArgumentException>([&] { camera.sequencer.SetResetSource(SequencerSource::Software); },
                                           L"ResetSource",
                                           L"Invalid value for argument ResetSource: ResetSource Software unavailable.");
    ExpectArgumentError<ArgumentException>(
        [&] { camera.sequencer.SetIncrementSource(SequencerSource::FrameStart); }, L"IncrementSource",
        L"Invalid value for argument IncrementSource: IncrementSource FrameStart unavailable.");
    ExpectArgumentError<ArgumentException>(
        [&] { camera.sequencer.SetResetExternalInput(14); }, L"ResetExternalInput",
        L"Invalid value for argument ResetExternalInput: Invalid value 14 for ResetExternalInput.");
    ExpectArgumentError<ArgumentException>(
        [&] { camera.sequencer.SetIncrementExternalInput(16); }, L"IncrementExternalInput",
        L"Invalid value for argument IncrementExternalInput: Invalid value 16 for IncrementExternalInput.");
    EXPECT_TRUE(camera.Writes(mark).empty());

    // Once offered values are used, the reset word holds the source word OR the line shifted to
    // bit 16.
    camera.sequencer.SetResetSource(SequencerSource::FrameStart);
    camera.sequencer.SetResetExternalInput(13);
    EXPECT_EQ(camera.Peek(R::Reset), R::SourceWord(R::FrameStart) | 13u << 16);
    EXPECT_EQ(camera.sequencer.GetResetSource(), SequencerSource::FrameStart);
    EXPECT_EQ(camera.sequencer.GetResetExternalInput(), 13u);
}

namespace {

// The reset event holds Software while offering External and FrameStart;
// the increment event holds External line 5 while offering lines 12 to 15.
SimSequencer HoldingUnofferedEvents()
{
    SimSequencer config = WithCapabilities(0xA000000F, 0x8000000F);
    config.reset = R::SourceWord(R::Software);
    config.increment = R::SourceWord(R::External) | 5u << 16;
    return config;
}

} // namespace

// The source or line an event holds without offering it is taken and
// writes nothing, so the saved element loads back into the camera and into
// a fresh one, keys after it included; other unoffered values are refused.
TEST(Sequencer, TheSourceAndLineAnEventHoldsLoadBackOtherUnofferedOnesAreRefused)
{
    SequencerCamera camera(HoldingUnofferedEvents());
    const size_t mark = camera.Mark();
    // These are the values the events already hold, so each is accepted without a write.
    camera.sequencer.SetResetSource(SequencerSource::Software);
    camera.sequencer.SetIncrementExternalInput(5);
    EXPECT_TRUE(camera.Writes(mark).empty());
    const struct {
        std::function<void()> set;
        const wchar_t* name;
        const wchar_t* message;
    } refused[] = {
        {[&] { camera.sequencer.SetIncrementSource(SequencerSource::Software); }, L"IncrementSource",
         L"Invalid value for argument IncrementSource: IncrementSource Software unavailable."},
        {[&] { camera.sequencer.SetIncrementExternalInput(6); }, L"IncrementExternalInput",
         L"Invalid value for argument IncrementExternalInput: Invalid value 6 for IncrementExternalInput."},
    };
    for (const auto& c : refused)
        ExpectArgumentError<ArgumentException>(c.set, c.name, c.message);
    EXPECT_TRUE(camera.Writes(mark).empty());

    // Set to true before saving and false after it, so only a load reaching this key, which comes
    // after the held source and line, can make it true again.
    camera.sequencer.SetDetectIncrementExternalInputEdge(true);
    Xml::XmlNode saved(SequencerControl::kXmlElementName);
    camera.sequencer.SaveXml(saved.children);
    camera.sequencer.SetDetectIncrementExternalInputEdge(false);
    SequencerCamera fresh(HoldingUnofferedEvents());
    for (SequencerCamera* sequenced : {&camera, &fresh}) {
        SCOPED_TRACE(sequenced == &camera ? "the same camera" : "a fresh camera");
        sequenced->sequencer.LoadXml(&saved);
        List<Xml::XmlNode> again;
        sequenced->sequencer.SaveXml(again);
        // Loading and saving again must reproduce the element exactly, on the same camera and on a
        // fresh one.
        EXPECT_EQ(Describe(again), Describe(saved.children));
        EXPECT_TRUE(sequenced->sequencer.GetDetectIncrementExternalInputEdge());
    }
}

TEST(Sequencer, ASourceIdBeyondTheThreeIsRefused)
{
    SimSequencer config;
    config.increment = R::SourceWord(3);
    SequencerCamera camera(config);
    // A source id of 3 in the increment word is refused when read, while the reset word still
    // reads as Software.
    ExpectError<ArgumentException>([&] { camera.sequencer.GetIncrementSource(); }, L"Invalid SequencerSource id.");
    EXPECT_EQ(camera.sequencer.GetResetSource(), SequencerSource::Software);
}

TEST(Sequencer, FirstAndLastPageChecksInOrder)
{
    SimSequencer config;
    config.control = 0x00010200; // pages 1 to 2
    SequencerCamera camera(config);
    struct Case {
        bool first;
        int value;
        bool outOfRange;
        const wchar_t* message;
    };
    // Range checks against 0 to 3 come first and raise ArgumentException; only a value in range
    // that breaks first ≤ last raises ArgumentOutOfRangeException. FirstPage 3 is above LastPage
    // 2, and LastPage 0 is below FirstPage 1.
    const Case cases[] = {
        {true, 4, false, L"Invalid value for argument FirstPage: Invalid value 4: FirstPage must not exceed 3."},
        {true, -1, false, L"Invalid value for argument FirstPage: Invalid value -1: FirstPage cannot be lower than 0."},
        {true, 3, true,
         L"Invalid value for argument FirstPage: Argument FirstPage out of range: Invalid value 3: FirstPage cannot "
         L"be greater than LastPage"},
        {false, 4, false, L"Invalid value for argument LastPage: Invalid value 4: LastPage must not exceed 3."},
        {false, -1, false, L"Invalid value for argument LastPage: Invalid value -1: LastPage cannot be lower than 0."},
        {false, 0, true,
         L"Invalid value for argument LastPage: Argument LastPage out of range: Invalid value 0: LastPage cannot be "
         L"lower than FirstPage"},
    };
    const size_t mark = camera.Mark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto set = [&] {
            if (c.first)
                camera.sequencer.SetFirstPage(c.value);
            else
                camera.sequencer.SetLastPage(c.value);
        };
        const wchar_t* name = c.first ? L"FirstPage" : L"LastPage";
        if (c.outOfRange) {
            ExpectArgumentError<ArgumentOutOfRangeException>(set, name, c.message);
        } else {
            ExpectArgumentError<ArgumentException>(set, name, c.message);
        }
    }
    EXPECT_TRUE(camera.Writes(mark).empty());
    // FirstPage 2 first keeps it within LastPage 2; then LastPage 3 gives 0x00020300, first page
    // in bits 16 to 23 and last page in bits 8 to 15.
    camera.sequencer.SetFirstPage(2);
    camera.sequencer.SetLastPage(3);
    EXPECT_EQ(camera.Peek(R::Control), 0x00020300u);
}

TEST(Sequencer, GuardedSettersRefuseDuringAcquisitionWhileThePulsesStillGo)
{
    SequencerCamera camera;
    camera.controller.SetAcquire(true);
    const size_t mark = camera.Mark();
    const wchar_t* refused = L"Cannot change this property while acquisition is active.";
    ExpectError<InvalidOperationException>([&] { camera.sequencer.SetLoop(true); }, refused);
    ExpectError<InvalidOperationException>([&] { camera.sequencer.SetPage(1); }, refused);
    ExpectError<InvalidOperationException>([&] { camera.sequencer.SetLastPage(2); }, refused);
    ExpectError<InvalidOperationException>([&] { camera.sequencer.SetInvertResetExternalInput(true); }, refused);
    EXPECT_TRUE(camera.Writes(mark).empty());

    // The pulses are not guarded, so each writes the control word with its pulse bit set.
    camera.sequencer.SoftwareIncrement();
    camera.sequencer.SoftwareReset();
    const std::vector<Transaction> writes = camera.Writes(mark);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, 0x00000300u | R::IncrementPulse);
    // Without the IncrementPulse bit in the second write, the cached control word is shown to keep
    // no pulse bit.
    EXPECT_EQ(writes[1].value, 0x00000300u | R::ResetPulse) << "the cached word keeps no pulse bit";

    camera.controller.SetAcquire(false);
    const size_t stopped = camera.Mark();
    // After the stop the same setter goes through and writes the word with only the Loop bit
    // added.
    camera.sequencer.SetLoop(true);
    ASSERT_EQ(camera.Writes(stopped).size(), 1u);
    EXPECT_EQ(camera.Writes(stopped)[0].value, 0x00000300u | R::Loop);
}

TEST(Sequencer, APulseThatMovesTheCameraToAnotherPageRefreshesTheCamera)
{
    SequencerCamera camera;
    camera.sequencer.SetEnabled(true);
    camera.controller.SetAcquire(true);
    // The sequencer is enabled and acquiring, so the pulse moves the camera to page 1, and the
    // change of page triggers one refresh.
    camera.sequencer.SoftwareIncrement();
    EXPECT_EQ(camera.Model().GetPage(), 1);
    EXPECT_EQ(camera.sequencer.GetPage(), 1);
    EXPECT_EQ(camera.refresher.calls, 1);
    camera.sequencer.SoftwareReset();
    EXPECT_EQ(camera.sequencer.GetPage(), 0);
    EXPECT_EQ(camera.refresher.calls, 2);
    camera.controller.SetAcquire(false);

    // Stopped, the camera stays on page 0; with no change of page there is no refresh.
    camera.sequencer.SoftwareIncrement();
    EXPECT_EQ(camera.sequencer.GetPage(), 0) << "a stopped camera does not step";
    EXPECT_EQ(camera.refresher.calls, 2);
}

TEST(Sequencer, APageTheCameraSteppedToByItselfIsTheOneLeftAndRead)
{
    SimSequencer config;
    config.increment = R::SourceWord(R::FrameStart);
    SequencerCamera camera(config);
    camera.sequencer.SetEnabled(true);
    // Frame starts step the page up to the last one (no loop).
    auto acquireUntilStepped = [&] {
        camera.controller.SetAcquire(true);
        ASSERT_TRUE(
            VynTestSupport::WaitUntil([&] { return camera.Model().GetPage() != 0; }, std::chrono::seconds(60)));
        camera.controller.SetAcquire(false);
    };

    acquireUntilStepped();
    const size_t mark = camera.Mark();
    const int refreshes = camera.refresher.calls;
    // The library last wrote page 0, but the camera stepped away, so SetPage(0) must write and
    // refresh rather than treat 0 as unchanged.
    camera.sequencer.SetPage(0);
    EXPECT_EQ(camera.Writes(mark).size(), 1u) << "page 0 was the last written, but the camera left it";
    EXPECT_EQ(camera.refresher.calls, refreshes + 1);
    EXPECT_EQ(camera.Model().GetPage(), 0);

    acquireUntilStepped();
    // After a second run the library's page follows the camera's own page.
    EXPECT_EQ(camera.sequencer.GetPage(), camera.Model().GetPage());
}

// Once a stop went through, the camera's copies are re-read for the page
// the run left it on, and a guarded setter writes that page back, not the
// one the run started on. A stop that fails on a camera that went away
// re-reads nothing.
TEST(Sequencer, AStopFollowsThePageTheRunLeftTheCameraOn)
{
    struct Case {
        const char* setter;
        std::function<void(SequencerControl&)> set;
    };
    const Case cases[] = {
        {"SetEnabled", [](SequencerControl& sequencer) { sequencer.SetEnabled(false); }},
        {"SetLoop", [](SequencerControl& sequencer) { sequencer.SetLoop(true); }},
        {"SetFirstPage", [](SequencerControl& sequencer) { sequencer.SetFirstPage(1); }},
        {"SetLastPage", [](SequencerControl& sequencer) { sequencer.SetLastPage(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        SequencerCamera camera(SteppedByFrameStarts());
        ASSERT_TRUE(AcquireUntilStepped(camera));
        camera.controller.SetAcquire(false);
        const int stoppedOn = camera.Model().GetPage();
        // The stop itself refreshed once, for the page the run left the camera on.
        EXPECT_EQ(camera.refresher.calls, 1);

        const size_t mark = camera.Mark();
        c.set(camera.sequencer);
        const std::vector<Transaction> writes = camera.Writes(mark);
        ASSERT_EQ(writes.size(), 1u);
        // The low byte of the single write is the stopped-on page, so the setter does not put back
        // page 0.
        EXPECT_EQ(static_cast<int>(writes[0].value & 0xFF), stoppedOn);
        EXPECT_EQ(camera.Model().GetPage(), stoppedOn);
    }

    SequencerCamera camera(SteppedByFrameStarts());
    ASSERT_TRUE(AcquireUntilStepped(camera));
    // Once the camera is unplugged, the stop fails with an exception and nothing is re-read.
    camera.camera.Unplug();
    EXPECT_THROW(camera.controller.SetAcquire(false), Exception);
    EXPECT_EQ(camera.refresher.calls, 0);
}

// A stop whose page refresh failed leaves copies of another page than the
// camera shows: selecting the page shown writes nothing but re-reads them,
// once.
TEST(Sequencer, SelectingThePageShownReadsItsRegistersWhenTheCopiesAreOfAnother)
{
    SequencerCamera camera(SteppedByFrameStarts());
    // Every refresh throws, including the one the stop makes after the run.
    camera.refresher.onRefresh = [] { throw XFerException(L"Transfer failed.", 1); };
    ASSERT_TRUE(AcquireUntilStepped(camera));
    EXPECT_NO_THROW(camera.controller.SetAcquire(false)) << "the stop itself went through";
    camera.refresher.onRefresh = nullptr;
    const int shown = camera.sequencer.GetPage();
    ASSERT_EQ(shown, camera.Model().GetPage());

    const size_t mark = camera.Mark();
    const int refreshes = camera.refresher.calls;
    // The page shown is unchanged, so there is no write, but the copies are of another page and
    // are re-read once.
    camera.sequencer.SetPage(shown);
    EXPECT_TRUE(camera.Writes(mark).empty());
    EXPECT_EQ(camera.refresher.calls, refreshes + 1);
    camera.sequencer.SetPage(shown);
    EXPECT_EQ(camera.refresher.calls, refreshes + 1) << "the copies are of that page now";
}

TEST(Sequencer, TheGuardRefusesSequencerManagedChangesOnlyWhenEnabledAndAcquiring)
{
    struct Case {
        bool enabled;
        bool acquiring;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", acquiring " << c.acquiring);
        SequencerCamera camera;
        camera.sequencer.SetEnabled(c.enabled);
        if (c.acquiring)
            camera.controller.SetAcquire(true);
        // Only the fourth case, enabled and acquiring, refuses. Gain is guarded through the
        // feature controller and FrameRate through the video controller, whose mode 0 has a
        // sequencer-managed frame rate.
        const bool refuses = c.enabled && c.acquiring;
        const uint32_t gain = camera.features.GetGain() + 1;
        const float rate = camera.controller.GetMinFrameRate();
        EXPECT_EQ(MessageOf([&] { camera.sequencer.CheckCanChange(L"Gain"); }),
                  refuses ? L"Cannot change Gain during acquisition when sequencer is enabled." : L"(no error)");
        EXPECT_EQ(MessageOf([&] { camera.features.SetGain(gain); }),
                  refuses ? L"Cannot change Gain during acquisition when sequencer is enabled." : L"(no error)");
        EXPECT_EQ(MessageOf([&] { camera.controller.SetFrameRate(rate); }),
                  refuses ? L"Cannot change FrameRate during acquisition when sequencer is enabled." : L"(no error)");
        // Brightness is not sequencer-managed on this camera: never guarded.
        EXPECT_EQ(MessageOf([&] { camera.features.SetBrightness(camera.features.GetBrightness() + 1); }),
                  L"(no error)");
        // Each case stops the acquisition it started before its camera is destroyed.
        if (c.acquiring)
            camera.controller.SetAcquire(false);
    }
}

TEST(Sequencer, WithoutTheSequencerTheGuardLetsEveryChangeThrough)
{
    SequencerCamera camera(std::nullopt);
    EXPECT_FALSE(camera.sequencer.GetAvailable());
    ExpectError<InvalidOperationException>([&] { camera.sequencer.GetEnabled(); },
                                           L"Sequencer control not available.");
    camera.controller.SetAcquire(true);
    // With no sequencer, a gain change during acquisition goes through and CheckCanChange throws
    // nothing.
    camera.features.SetGain(camera.features.GetGain() + 1);
    camera.sequencer.CheckCanChange(L"Gain");
    camera.controller.SetAcquire(false);
}

TEST(Sequencer, AnAddressErrorInTheBlockMeansNoSequencerOtherErrorsPropagate)
{
    // An address error on any of these five registers makes Refresh report no sequencer rather
    // than throw.
    for (uint32_t offset : {R::Info, R::Control, R::Reset, R::ResetCapabilities, R::IncrementCapabilities}) {
        SCOPED_TRACE(offset);
        SequencerCamera camera;
        camera.camera.GetRegisters().SetErrorCode(camera.Register(offset), ResponseCode::AddressError);
        camera.sequencer.Refresh();
        EXPECT_FALSE(camera.sequencer.GetAvailable());
        ExpectError<InvalidOperationException>([&] { camera.sequencer.GetAvailableResetSources(); },
                                               L"Sequencer control not available.");
        // Unavailable, the guard lets a change through.
        camera.sequencer.CheckCanChange(L"Gain");

        // A data error on the same register is not taken as absence and propagates with its
        // response code.
        camera.camera.GetRegisters().SetErrorCode(camera.Register(offset), ResponseCode::DataError);
        try {
            camera.sequencer.Refresh();
            ADD_FAILURE() << "no error";
        } catch (const XFerException& error) {
            EXPECT_EQ(error.GetRCode(), ResponseCode::DataError);
        }
        // Clearing the error code lets the next Refresh find the sequencer again.
        camera.camera.GetRegisters().SetErrorCode(camera.Register(offset), 0);
        camera.sequencer.Refresh();
        EXPECT_TRUE(camera.sequencer.GetAvailable()) << "found again";
    }
}

TEST(Sequencer, EveryVersionIsAccepted)
{
    SimSequencer config;
    config.info = 0xF1000004;
    SequencerCamera camera(config);
    EXPECT_TRUE(camera.sequencer.GetAvailable());
    // The top of this info word gives version 15, which is accepted, unlike the profilometer's
    // version check.
    EXPECT_EQ(camera.sequencer.GetVersion(), 15);
}

TEST(Sequencer, SettingsRoundTripThroughTheirElement)
{
    SequencerCamera camera;
    camera.sequencer.SetEnabled(true);
    camera.sequencer.SetLoop(true);
    camera.sequencer.SetFirstPage(1);
    camera.sequencer.SetPage(2);
    camera.sequencer.SetResetSource(SequencerSource::External);
    camera.sequencer.SetResetExternalInput(5);
    camera.sequencer.SetDetectResetExternalInputEdge(true);
    camera.sequencer.SetIncrementSource(SequencerSource::FrameStart);
    List<Xml::XmlNode> children;
    camera.sequencer.SaveXml(children);
    std::vector<std::wstring> saved;
    for (const Xml::XmlNode& child : children)
        saved.push_back(child.name + L"=" + child.text);
    // LastPage=3 is the default, and the saved children keep this fixed order.
    EXPECT_EQ(saved, (std::vector<std::wstring>{L"Enabled=true", L"Page=2", L"Loop=true", L"FirstPage=1",
                                                L"LastPage=3", L"ResetSource=External", L"ResetExternalInput=5",
                                                L"InvertResetExternalInput=false",
                                                L"DetectResetExternalInputEdge=true", L"IncrementSource=FrameStart"}));

    SequencerCamera other;
    Xml::XmlNode element(SequencerControl::kXmlElementName);
    element.children = children;
    other.sequencer.LoadXml(&element);
    // The control words match in every byte but the low one, which is the page; the other camera's
    // page byte is 0.
    EXPECT_EQ(other.Peek(R::Control), camera.Peek(R::Control) & ~0xFFu) << "all but the page";
    EXPECT_EQ(other.Peek(R::Reset), camera.Peek(R::Reset));
    EXPECT_EQ(other.Peek(R::Increment), camera.Peek(R::Increment));
}

TEST(Sequencer, LoadingAPageRangeWidensTheCurrentOneFirst)
{
    SimSequencer config;
    // Loading FirstPage 2 into range 0 to 1 breaks first ≤ last unless the range is widened first;
    // both values load.
    config.control = 0x00000100; // pages 0 to 1
    SequencerCamera camera(config);
    Xml::XmlNode element(SequencerControl::kXmlElementName);
    Xml::XmlNode::AddTextChild(element.children, L"FirstPage", L"2");
    Xml::XmlNode::AddTextChild(element.children, L"LastPage", L"3");
    camera.sequencer.LoadXml(&element);
    EXPECT_EQ(camera.sequencer.GetFirstPage(), 2);
    EXPECT_EQ(camera.sequencer.GetLastPage(), 3);
}

TEST(Sequencer, ASourceTextMustBeOneOfTheThreeExactly)
{
    SequencerCamera camera;
    // Lower case, a trailing space and a numeric id are all refused, and nothing is written for
    // any of them.
    for (const wchar_t* text : {L"external", L"Software ", L"3", L""}) {
        SCOPED_TRACE(testing::Message() << std::string(text, text + std::wcslen(text)));
        Xml::XmlNode element(SequencerControl::kXmlElementName);
        Xml::XmlNode::AddTextChild(element.children, L"ResetSource", text);
        const size_t mark = camera.Mark();
        ExpectArgumentError<ArgumentException>([&] { camera.sequencer.LoadXml(&element); }, L"",
                                               L"Invalid SequencerSource id.");
        EXPECT_TRUE(camera.Writes(mark).empty());
    }
}
