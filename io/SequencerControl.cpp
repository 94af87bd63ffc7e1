/*
 * Drives the camera's register-set sequencer through a few 32-bit words: the info word read once
 * at presence time, and the control, reset and increment words, each cached in a member and
 * re-read from the camera only when forced or when the global register cache is disabled. Every
 * public operation takes the device lock and checks availability. Setters also refuse changes
 * during acquisition, then replace only their bit field through WriteWord, which skips unchanged
 * words. Both events share one set of helpers, picked by a static Event record of offsets and
 * pointers to members. Whenever the page in the cached control word differs from refreshedPage_,
 * the refresher re-reads the camera's page-dependent registers.
 */
#include "io/SequencerControl.h"

#include "controls/ISequencerRefreshable.h"
#include "controls/OfferedValues.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "video/VideoController.h"

namespace CVynUSB3 {

namespace {

// Byte offsets from the peripheral's base address for the info and control words; the event words
// and their capability words sit in kReset and kIncrement.
constexpr uint32_t kInfo = 0;
constexpr uint32_t kControl = 4;
constexpr uint32_t kVersionShift = 28;
constexpr uint32_t kHighestKnownVersion = 31;
// The transfer result code that IsAddressError treats as a missing register, so a camera without
// the sequencer is marked absent instead of failing.
constexpr uint32_t kRcodeAddressError = 7;

// kLoopAvailable tests the info word and kLoop the control word; both are bit 24, but of different
// registers.
constexpr uint32_t kLoopAvailable = 1u << 24;
constexpr uint32_t kEnabled = 1u << 31;
constexpr uint32_t kResetPulse = 1u << 26;
constexpr uint32_t kIncrementPulse = 1u << 25;
constexpr uint32_t kLoop = 1u << 24;
// kPageMask is applied after these shifts, so first and last page are one byte each; the same mask
// also takes the current page and the info word's page count.
constexpr uint32_t kFirstPageShift = 16;
constexpr uint32_t kLastPageShift = 8;
constexpr uint32_t kPageMask = 0xFF;

// Source and external input are four-bit fields of an event word, shifted down and then masked
// with kFieldMask.
constexpr uint32_t kSourceShift = 20;
constexpr uint32_t kInputShift = 16;
constexpr uint32_t kFieldMask = 0xF;

bool IsAddressError(const XFerException& error)
{
    return error.GetRCode() == kRcodeAddressError;
}

int PageOf(uint32_t control)
{
    // The page byte is signed: 0x05 gives 5 and 0xFF gives -1, so any byte from 0x80 up reads as a
    // negative page.
    return static_cast<int8_t>(control & kPageMask);
}

} // namespace

// Each record ties an event's word offset, capability offset, cached word, two cached lists and
// XML names together, so one helper serves both events through pointers to members.
const SequencerControl::Event SequencerControl::kReset{8,
                                                       12,
                                                       &SequencerControl::reset_,
                                                       &SequencerControl::resetSources_,
                                                       &SequencerControl::resetInputs_,
                                                       L"ResetSource",
                                                       L"ResetExternalInput",
                                                       L"InvertResetExternalInput",
                                                       L"DetectResetExternalInputEdge"};
const SequencerControl::Event SequencerControl::kIncrement{16,
                                                           20,
                                                           &SequencerControl::increment_,
                                                           &SequencerControl::incrementSources_,
                                                           &SequencerControl::incrementInputs_,
                                                           L"IncrementSource",
                                                           L"IncrementExternalInput",
                                                           L"InvertIncrementExternalInput",
                                                           L"DetectIncrementExternalInputEdge"};

SequencerControl::SequencerControl(IMessenger* device, VideoController* videoController,
                                   ISequencerRefreshable* refresher)
    : CustomPeripheral(device, PeripheralRegisters::Index::Sequencer,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::Sequencer)),
      videoController_(videoController), refresher_(refresher)
{
}

void SequencerControl::Refresh()
{
    auto lock = device_->Lock(true);
    InquireAvailable();
}

void SequencerControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_) {
        // Another camera on this object must never drive the words or
        // offer the lists of the last one.
        ClearCache();
        return;
    }
    try {
        // Read directly, not through the cache: it holds the version, loop availability and page
        // count that the getters later take from info_.
        const uint32_t info = device_->ReadQuadlet(GetBaseAddress() + kInfo);
        // The highest version this code reads is 31, so every value of the
        // four-bit field passes: each camera's sequencer is accepted.
        const uint32_t version = info >> kVersionShift;
        if (version > kHighestKnownVersion)
            throw InvalidOperationException(
                StringUtils::Format(L"Incompatible SequencerControl version %d.", static_cast<int>(version)));
        info_ = info;
        // Forced, so the cache holds the camera's words even while the register cache is enabled.
        ReadAll(true);
        // The camera's parts were read just before, on the page it shows.
        refreshedPage_ = PageOf(control_);
        ReadCapabilities(kReset);
        ReadCapabilities(kIncrement);
    } catch (const XFerException& error) {
        if (!IsAddressError(error))
            throw;
        available_ = false;
        ClearCache();
    }
}

// Zeroes every cached word, empties all four capability lists and sets refreshedPage_ back to page
// 0.
void SequencerControl::ClearCache()
{
    info_ = control_ = reset_ = increment_ = 0;
    refreshedPage_ = 0;
    resetSources_ = {};
    resetInputs_ = {};
    incrementSources_ = {};
    incrementInputs_ = {};
}

void SequencerControl::ReadCapabilities(const Event& event)
{
    // Bits from 31 downward list sources by id and bits from 15 downward list inputs, each in
    // increasing order: a word with bits 31, 15 and 13 set gives sources {0} and inputs {0, 2}.
    const uint32_t word = device_->ReadQuadlet(GetBaseAddress() + event.capabilityOffset);
    List<SequencerSource> sources;
    for (uint32_t id = 0; id < kSequencerSourceCount; ++id)
        if (((word >> (31 - id)) & 1u) != 0)
            sources.PushBack(static_cast<SequencerSource>(id));
    List<uint8_t> inputs;
    for (uint32_t input = 0; input < 16; ++input)
        if (((word >> (15 - input)) & 1u) != 0)
            inputs.PushBack(static_cast<uint8_t>(input));
    // Assigned through the event's member pointers, so kReset fills resetSources_ and
    // resetInputs_, and kIncrement the two increment lists.
    this->*event.sources = Array<SequencerSource>(sources);
    this->*event.inputs = Array<uint8_t>(inputs);
}

void SequencerControl::ReadAll(bool force)
{
    // Only the control word and the two event words; info_ and the capability lists are read in
    // InquireAvailable alone.
    ReadControl(force);
    ReadEventWord(kReset, force);
    ReadEventWord(kIncrement, force);
}

void SequencerControl::ReadControl(bool force)
{
    // An unforced read keeps the cached word while the global register cache is enabled; with it
    // disabled every read goes to the camera.
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kControl);
}

uint32_t& SequencerControl::ReadEventWord(const Event& event, bool force)
{
    // A reference to the event's cached member, so a caller can read it and then modify the same
    // copy.
    uint32_t& word = this->*event.word;
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        word = device_->ReadQuadlet(GetBaseAddress() + event.offset);
    return word;
}

void SequencerControl::WriteWord(uint32_t offset, uint32_t& cached, uint32_t word)
{
    // An unchanged word costs no transfer; the cache is updated only after WriteQuadlet returns,
    // so a write that throws leaves the old cached word.
    if (word == cached)
        return;
    device_->WriteQuadlet(GetBaseAddress() + offset, word);
    cached = word;
}

uint8_t SequencerControl::GetVersion()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // The top four bits of the info word cached at presence time.
    return static_cast<uint8_t>(info_ >> kVersionShift);
}

void SequencerControl::CheckNotAcquiring()
{
    // A null video controller counts as never acquiring.
    if (videoController_ != nullptr && videoController_->GetAcquire())
        throw InvalidOperationException(L"Cannot change this property while acquisition is active.");
}

void SequencerControl::CheckCanChange(const wchar_t* settingName)
{
    auto lock = device_->Lock(true);
    // A missing or disabled sequencer lets every setting change; GetEnabled reads the control word
    // as the cache allows.
    if (!CustomPeripheral::GetAvailable() || !GetEnabled())
        return;
    if (videoController_ != nullptr && videoController_->GetAcquire())
        throw InvalidOperationException(
            StringUtils::Format(L"Cannot change %s during acquisition when sequencer is enabled.", settingName));
}

void SequencerControl::OnAcquisitionStopped()
{
    auto lock = device_->Lock(true);
    if (!CustomPeripheral::GetAvailable())
        return;
    // The cached word decides whether to look further, so a sequencer known to be disabled costs
    // no transfer while the register cache is on.
    ReadControl(false);
    // A disabled sequencer stepped no page.
    if ((control_ & kEnabled) == 0)
        return;
    // Where the run left the camera: a later guarded setter writes this
    // word back, and must not select the page the run started on.
    ReadControl(true);
    FollowCameraPage();
}

void SequencerControl::FollowCameraPage()
{
    // Compares the page in the cached control word with the page the copies were refreshed for;
    // equal pages trigger no refresh.
    if (PageOf(control_) != refreshedPage_)
        RefreshCamera();
}

void SequencerControl::RefreshCamera()
{
    // The camera now shows another page's registers: every cached copy of
    // a sequencer-managed one is stale. A refresh that fails leaves the
    // page to be followed again.
    if (refresher_ != nullptr)
        refresher_->RefreshSequencerManaged();
    refreshedPage_ = PageOf(control_);
}

// Control word.

void SequencerControl::SetControlBits(uint32_t mask, uint32_t bits)
{
    // The mask selects the field and drops value bits outside it: mask 0xFF << 16 with bits 3 <<
    // 16 sets the first page to 3 and keeps every other bit.
    ReadControl(false);
    WriteWord(kControl, control_, (control_ & ~mask) | (bits & mask));
}

bool SequencerControl::GetEnabled()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControl(false);
    return (control_ & kEnabled) != 0;
}

void SequencerControl::SetEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // WriteWord's whole-word compare makes enabling an already enabled sequencer cost no transfer.
    CheckNotAcquiring();
    SetControlBits(kEnabled, enabled ? kEnabled : 0);
}

bool SequencerControl::GetLoopAvailable()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return (info_ & kLoopAvailable) != 0;
}

int SequencerControl::GetMaxPage()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Page count minus one: a count of 4 gives pages up to 3, while a count of 0 gives -1, so
    // SetPage then accepts only -1 and SetPageLimit accepts no value.
    return static_cast<int>(info_ & kPageMask) - 1;
}

bool SequencerControl::GetLoop()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControl(false);
    return (control_ & kLoop) != 0;
}

void SequencerControl::SetLoop(bool loop)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckNotAcquiring();
    SetControlBits(kLoop, loop ? kLoop : 0);
}

int SequencerControl::GetPage()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // A running sequencer moves the page by itself: always the camera's.
    ReadControl(true);
    return PageOf(control_);
}

void SequencerControl::SetPage(int page)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckNotAcquiring();
    // Every check runs before the control word is read or written, so a refused page leaves the
    // camera untouched.
    const int maxPage = GetMaxPage();
    if (page > maxPage)
        throw ArgumentException(
            L"Page", StringUtils::Format(L"Invalid value %d: Page must not exceed %d.", page, maxPage).CStr());
    if (page < -1)
        throw ArgumentException(L"Page",
                                StringUtils::Format(L"Invalid value %d: Page cannot be lower than -1.", page).CStr());
    // The camera's own page, not the last one written: a sequencer that ran
    // during the last acquisition may have moved it.
    ReadControl(true);
    // -1 becomes the byte 0xFF, which PageOf reads back as -1; every other bit of the camera's
    // word is kept.
    const uint32_t word = (control_ & ~kPageMask) | (static_cast<uint32_t>(page) & kPageMask);
    if (word == control_) {
        // Already shown, but perhaps not what the cached copies hold.
        FollowCameraPage();
        return;
    }
    // Written directly because the word is known to differ; the copies are then re-read for the
    // new page without comparing pages.
    device_->WriteQuadlet(GetBaseAddress() + kControl, word);
    control_ = word;
    RefreshCamera();
}

int SequencerControl::GetFirstPage()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControl(false);
    return static_cast<int>((control_ >> kFirstPageShift) & kPageMask);
}

int SequencerControl::GetLastPage()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadControl(false);
    return static_cast<int>((control_ >> kLastPageShift) & kPageMask);
}

void SequencerControl::SetPageLimit(int value, bool first)
{
    const wchar_t* name = first ? L"FirstPage" : L"LastPage";
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const int maxPage = GetMaxPage();
    if (value > maxPage)
        throw ArgumentException(
            name, StringUtils::Format(L"Invalid value %d: %s must not exceed %d.", value, name, maxPage).CStr());
    if (value < 0)
        throw ArgumentException(
            name, StringUtils::Format(L"Invalid value %d: %s cannot be lower than 0.", value, name).CStr());
    // Each limit is checked against the other's current value, so moving from range 1..2 to 5..6
    // needs LastPage set to 6 before FirstPage is set to 5.
    if (first && value > GetLastPage())
        throw ArgumentOutOfRangeException(
            name, StringUtils::Format(L"Invalid value %d: FirstPage cannot be greater than LastPage", value).CStr());
    if (!first && value < GetFirstPage())
        throw ArgumentOutOfRangeException(
            name, StringUtils::Format(L"Invalid value %d: LastPage cannot be lower than FirstPage", value).CStr());
    // Acquisition is checked only after the values, so a value out of range raises its argument
    // error even during acquisition.
    CheckNotAcquiring();
    const uint32_t shift = first ? kFirstPageShift : kLastPageShift;
    SetControlBits(kPageMask << shift, static_cast<uint32_t>(value) << shift);
}

void SequencerControl::SetFirstPage(int page)
{
    SetPageLimit(page, true);
}

void SequencerControl::SetLastPage(int page)
{
    SetPageLimit(page, false);
}

void SequencerControl::Pulse(uint32_t bit)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Both pulse bits are cleared before the chosen one is added, so a reset call never also sends
    // an increment.
    ReadControl(false);
    // The pulse bit is a command: the cached word never keeps it.
    device_->WriteQuadlet(GetBaseAddress() + kControl, (control_ & ~(kResetPulse | kIncrementPulse)) | bit);
    // A running sequencer steps its page on the pulse.
    ReadControl(true);
    FollowCameraPage();
}

void SequencerControl::SoftwareReset()
{
    Pulse(kResetPulse);
}

void SequencerControl::SoftwareIncrement()
{
    Pulse(kIncrementPulse);
}

// Reset and increment words.

void SequencerControl::SetEventBits(const Event& event, uint32_t mask, uint32_t bits)
{
    // SetSource and SetExternalInput read the word themselves for the held value and then go
    // straight to WriteEventBits.
    ReadEventWord(event, false);
    WriteEventBits(event, mask, bits);
}

void SequencerControl::WriteEventBits(const Event& event, uint32_t mask, uint32_t bits)
{
    uint32_t& cached = this->*event.word;
    // Bits outside the mask keep their cached value, and value bits outside it are dropped.
    WriteWord(event.offset, cached, (cached & ~mask) | (bits & mask));
}

SequencerSource SequencerControl::GetSource(const Event& event)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // The source id comes from bits 23..20 of the event word, read as the cache allows.
    return SequencerSourceFromId((ReadEventWord(event, false) >> kSourceShift) & kFieldMask);
}

void SequencerControl::SetSource(const Event& event, SequencerSource source)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckNotAcquiring();
    // The held value is passed with the event's offered list to IsOfferedOrHeld, which decides
    // whether the new source may be written.
    const auto held = static_cast<SequencerSource>((ReadEventWord(event, false) >> kSourceShift) & kFieldMask);
    if (!IsOfferedOrHeld(this->*event.sources, source, held))
        throw ArgumentException(event.sourceName,
                                StringUtils::Format(L"%s %s unavailable.", event.sourceName, ToText(source)).CStr());
    WriteEventBits(event, kFieldMask << kSourceShift, static_cast<uint32_t>(source) << kSourceShift);
}

uint32_t SequencerControl::GetExternalInput(const Event& event)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return (ReadEventWord(event, false) >> kInputShift) & kFieldMask;
}

void SequencerControl::SetExternalInput(const Event& event, uint32_t input)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckNotAcquiring();
    // The same rule as SetSource, against the event's offered inputs; the error message gives the
    // number rather than a name.
    const uint32_t held = (ReadEventWord(event, false) >> kInputShift) & kFieldMask;
    if (!IsOfferedOrHeld(this->*event.inputs, input, held))
        throw ArgumentException(event.inputName,
                                StringUtils::Format(L"Invalid value %u for %s.", input, event.inputName).CStr());
    WriteEventBits(event, kFieldMask << kInputShift, input << kInputShift);
}

bool SequencerControl::GetEventFlag(const Event& event, uint32_t bit)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return (ReadEventWord(event, false) & bit) != 0;
}

void SequencerControl::SetEventFlag(const Event& event, uint32_t bit, bool on)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckNotAcquiring();
    SetEventBits(event, bit, on ? bit : 0);
}

// Each accessor forwards to the shared helper with kReset or kIncrement; kDetectEdge is bit 29 and
// kInvert bit 28 of the event word.
SequencerSource SequencerControl::GetResetSource() { return GetSource(kReset); }
void SequencerControl::SetResetSource(SequencerSource source) { SetSource(kReset, source); }
uint32_t SequencerControl::GetResetExternalInput() { return GetExternalInput(kReset); }
void SequencerControl::SetResetExternalInput(uint32_t input) { SetExternalInput(kReset, input); }
bool SequencerControl::GetDetectResetExternalInputEdge() { return GetEventFlag(kReset, kDetectEdge); }
void SequencerControl::SetDetectResetExternalInputEdge(bool detect) { SetEventFlag(kReset, kDetectEdge, detect); }
bool SequencerControl::GetInvertResetExternalInput() { return GetEventFlag(kReset, kInvert); }
void SequencerControl::SetInvertResetExternalInput(bool invert) { SetEventFlag(kReset, kInvert, invert); }

SequencerSource SequencerControl::GetIncrementSource() { return GetSource(kIncrement); }
void SequencerControl::SetIncrementSource(SequencerSource source) { SetSource(kIncrement, source); }
uint32_t SequencerControl::GetIncrementExternalInput() { return GetExternalInput(kIncrement); }
void SequencerControl::SetIncrementExternalInput(uint32_t input) { SetExternalInput(kIncrement, input); }
bool SequencerControl::GetDetectIncrementExternalInputEdge() { return GetEventFlag(kIncrement, kDetectEdge); }
void SequencerControl::SetDetectIncrementExternalInputEdge(bool detect)
{
    SetEventFlag(kIncrement, kDetectEdge, detect);
}
bool SequencerControl::GetInvertIncrementExternalInput() { return GetEventFlag(kIncrement, kInvert); }
void SequencerControl::SetInvertIncrementExternalInput(bool invert) { SetEventFlag(kIncrement, kInvert, invert); }

// The lists filled from the capability words at presence time; they are not re-read here, and a
// list is empty when its capability word offers nothing.
Array<SequencerSource> SequencerControl::GetAvailableResetSources()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return resetSources_;
}

Array<SequencerSource> SequencerControl::GetAvailableIncrementSources()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return incrementSources_;
}

Array<uint8_t> SequencerControl::GetAvailableResetExternalInputs()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return resetInputs_;
}

Array<uint8_t> SequencerControl::GetAvailableIncrementExternalInputs()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return incrementInputs_;
}

} // namespace CVynUSB3
