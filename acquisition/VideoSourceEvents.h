#pragma once

#include "acquisition/FrameEvent.h"
#include "acquisition/NotifiableSignal.h"
#include "acquisition/VideoSourceEvent.h"

namespace CVynUSB3 {

// The six events and two frame signals of one video source, which owns
// them: the events deliver on their own dispatcher threads (named after the
// events) from construction, where all six are enabled, until destruction,
// which disables them.
struct VideoSourceEvents {
    static constexpr const wchar_t* kRawFrameAcquired = L"RawFrameAcquired";
    static constexpr const wchar_t* kFrameLost = L"FrameLost";
    static constexpr const wchar_t* kFrameAcquired = L"FrameAcquired";
    static constexpr const wchar_t* kAcquisitionStarted = L"AcquisitionStarted";
    static constexpr const wchar_t* kAcquisitionStopped = L"AcquisitionStopped";
    static constexpr const wchar_t* kFormatChanged = L"FormatChanged";

    explicit VideoSourceEvents(IVideoSource* source);
    VideoSourceEvents(const VideoSourceEvents&) = delete;
    VideoSourceEvents& operator=(const VideoSourceEvents&) = delete;
    ~VideoSourceEvents();
    // Every event stops delivering; a running callback is waited for. Also
    // run by the destructor.
    void DisableAll() noexcept;

    // Each completed raw frame, after it entered the raw FIFO and queue.
    FrameEvent rawFrameAcquired;
    // Each frame given up while it was still being assembled.
    VideoSourceEvent frameLost;
    // Each converted frame, after it entered the image FIFO and queue.
    FrameEvent frameAcquired;
    VideoSourceEvent acquisitionStarted;
    VideoSourceEvent acquisitionStopped;
    // A change of the video format has ended.
    VideoSourceEvent formatChanged;
    // Notified right after rawFrameAcquired, respectively frameAcquired, is raised.
    NotifiableSignal rawFrameAcquiredSignal;
    NotifiableSignal frameAcquiredSignal;
};

} // namespace CVynUSB3
