#include "video/VideoController.h"

#include "controls/ISequencerGuard.h"
#include "core/Exception.h"
#include "core/Lock.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "device/IStreamingTransport.h"
#include "video/IAcquisitionSwitchHook.h"
#include "video/IVideoHead.h"

#include <exception>
#include <optional>

namespace CVynUSB3 {
namespace {

constexpr uint32_t kIsoEnable = 0xF0F00614;
constexpr uint32_t kStreaming = 0x80000000;
constexpr const wchar_t* kStartedElsewhere = L"Live was already been started by another application.";

} // namespace

void VideoController::SetAcquire(bool on)
{
    auto lock = device_->Lock(true);
    if (on) {
        if (acquisitionStarted_)
            return;
        if ((device_->ReadQuadlet(kIsoEnable) & kStreaming) != 0) {
            if (!device_->OwnsStreamingBit())
                throw InvalidOperationException(kStartedElsewhere);
            // No other party can have started it: the bit is left over
            // from a stream of this process whose stop could not reach the
            // camera (it was unplugged meanwhile). The camera stops first.
            SwitchCamera(false, L"Acquisition stop failed.");
        }
        CheckBinningMatches();
        // Another connection of this process may be starting the camera
        // while its bit still reads clear.
        if (!device_->ClaimStreaming())
            throw InvalidOperationException(kStartedElsewhere);
        try {
            StartAcquisition();
        } catch (...) {
            device_->ReleaseStreaming();
            throw;
        }
        // A failed switch leaves heads and transport running: the host ends
        // them with the switch off, which also clears the camera's bit.
        SwitchCamera(true, L"Acquisition start failed.");
        return;
    }
    if (!acquisitionStarted_)
        return;
    try {
        SwitchCamera(false, L"Acquisition stop failed.");
    } catch (...) {
        // The camera may keep this acquisition's streaming bit: when this
        // connection opens it again, the bit is known to be its own.
        device_->NoteStreamingLeftOn();
        // The transport and heads must not keep running on a camera that
        // did not answer: a later start would find them busy.
        StopAcquisition();
        throw;
    }
    StopAcquisition();
    FollowSequencerPage();
}

void VideoController::SwitchOffStreamingLeftOn()
{
    if (!device_->HasStreamingLeftOn())
        return;
    if ((device_->ReadQuadlet(kIsoEnable) & kStreaming) == 0) {
        device_->DropStreamingLeftOn();
        return;
    }
    // Another party's stream now (a try-open holds the camera, or another
    // connection of this process streams it): the note waits for the next
    // open or start.
    if (!device_->OwnsStreamingBit())
        return;
    try {
        SwitchCamera(false, L"Acquisition stop failed.");
        device_->DropStreamingLeftOn();
    } catch (const AcqThreadException&) {
        // A camera that keeps streaming is refused at the start as before;
        // a re-initialisation stops it.
    }
}

void VideoController::FollowSequencerPage() noexcept
{
    if (sequencer_ == nullptr)
        return;
    try {
        sequencer_->OnAcquisitionStopped();
    } catch (...) {
        // The stop itself went through. A camera that went away just now
        // fails its next access; cached copies left stale are re-read when
        // the host selects a page.
    }
}

void VideoController::SwitchCamera(bool on, const wchar_t* failure)
{
    const uint32_t value = on ? kStreaming : 0;
    const auto followed = [&] { return (device_->ReadQuadlet(kIsoEnable) & kStreaming) == value; };
    device_->WriteQuadlet(kIsoEnable, value);
    for (uint32_t retry = 0; !followed(); ++retry) {
        sleep_(kSwitchRetryMs);
        device_->WriteQuadlet(kIsoEnable, value);
        if (retry == kSwitchRetries)
            throw AcqThreadException(failure);
    }
}

void VideoController::CheckBinningMatches()
{
    PartialScanDescriptor* descriptor = GetCurrentPartialScanDescriptor();
    if (!descriptor->GetIsometricBinning())
        return;
    if (descriptor->GetVerticalBinning() != descriptor->GetHorizontalBinning())
        throw InvalidOperationException(L"Horizontal and vertical binning modes must match.");
}

void VideoController::StartAcquisition()
{
    auto lock = device_->Lock(true);
    if (acquisitionStarted_)
        return;
    if (switchHook_ != nullptr)
        switchHook_->OnAcquisitionStarting();
    size_t started = 0;
    try {
        for (; started < heads_.Count(); ++started)
            heads_[started]->Start();
        if (transport_ != nullptr)
            transport_->StartAcquisition();
    } catch (...) {
        StopHeads(started);
        throw;
    }
    acquisitionStarted_ = true;
}

void VideoController::StopAcquisition()
{
    auto lock = device_->Lock(false);
    if (!acquisitionStarted_)
        return;
    acquisitionStarted_ = false;
    device_->ReleaseStreaming();
    // A transport that fails to stop (a camera that went away) has ended its
    // threads all the same: the heads stop too, then the failure is raised.
    std::exception_ptr transportFailure;
    if (transport_ != nullptr) {
        try {
            transport_->StopAcquisition(false);
        } catch (...) {
            transportFailure = std::current_exception();
        }
    }
    try {
        StopHeads(heads_.Count());
    } catch (...) {
        NotifyAcquisitionStopped();
        throw;
    }
    NotifyAcquisitionStopped();
    if (transportFailure)
        std::rethrow_exception(transportFailure);
}

void VideoController::NotifyAcquisitionStopped() noexcept
{
    if (switchHook_ != nullptr)
        switchHook_->OnAcquisitionStopped();
}

void VideoController::EndFrameFetches()
{
    for (IVideoHead* head : heads_)
        head->EndFrameFetches();
}

void VideoController::StopHeads(size_t count)
{
    {
        // No packet may reach a head while it tears its frames down.
        std::optional<Lock> dispatch;
        if (transport_ != nullptr)
            dispatch.emplace(transport_->LockDispatch());
        for (size_t i = 0; i < count; ++i)
            heads_[i]->DisablePacketInput();
    }
    for (size_t i = 0; i < count; ++i)
        heads_[i]->Stop();
}

bool VideoController::IsAcquiring(bool force)
{
    auto lock = device_->Lock(true);
    if (GlobalOptions::GetRegisterCacheEnabled() && !force)
        return acquisitionStarted_;
    return (device_->ReadQuadlet(kIsoEnable) & kStreaming) != 0;
}

bool VideoController::GetAcquire()
{
    auto lock = device_->Lock(true);
    return acquisitionStarted_ && IsAcquiring(false);
}

void VideoController::CheckNotAcquiring(const wchar_t* settingName)
{
    if (IsAcquiring(false))
        throw InvalidOperationException(StringUtils::Format(L"Cannot change %s during acquisition.", settingName));
    if (transport_ != nullptr && transport_->IsAcquiring(false))
        throw InvalidOperationException(
            StringUtils::Format(L"Cannot change %s during acquisition of one of the heads.", settingName));
}

} // namespace CVynUSB3
