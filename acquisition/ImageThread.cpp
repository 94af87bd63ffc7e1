/*
 * Runs a video source's image thread: each raw frame from the raw queue is converted into a free
 * processed buffer, tagged with the raw frame's id and sequence, and delivered. The pause between
 * frames is a stop-request wait, so Stop wakes it at once.
 */
#include "acquisition/ImageThread.h"

#include "acquisition/FramePeriod.h"
#include "core/Exception.h"
#include "core/HRTimer.h"
#include "core/StringUtils.h"
#include "imaging/BufferPtr.h"

namespace CVynUSB3 {

ImageThread::ImageThread(uint32_t head, const LiveDisplaySettings& settings, const Parts& parts)
    : settings_(settings), parts_(parts),
      thread_(Delegate<ImageThread>(this, &ImageThread::Loop), kThreadPriorityHighest,
              StringUtils::Format(L"VynImgProc_%d", static_cast<int32_t>(head)))
{
}

ImageThread::~ImageThread()
{
    try {
        Stop();
    } catch (...) {
        // A failed join: the thread's own destructor lets it go.
    }
}

void ImageThread::Start()
{
    thread_.Start();
}

void ImageThread::Stop()
{
    thread_.RequestStop();
    thread_.Join(kInfiniteWait);
}

void ImageThread::Loop()
{
    // Read once per run, so a new MaxProcessedFPS counts from the next Start; a period of 0 turns
    // pacing off.
    const uint32_t period = FramePeriodMs(settings_.MaxProcessedFPS.load());
    HRTimer stopwatch;
    if (period != 0)
        stopwatch.Restart();
    for (;;) {
        BufferSharedPtr raw = parts_.Raw.WaitNext();
        // An empty result means the wait ended without a frame, as after a flush of the raw queue.
        if (!raw)
            return;
        BufferSharedPtr processed;
        try {
            processed = parts_.Processed.GetFreeBuffer();
        } catch (const OutOfMemoryException&) {
            continue;
        }
        parts_.Conversion.Process(*raw, *processed);
        // The id pairs it with the other head's frame taken at the same time.
        processed->SetFrameId(raw->GetFrameId());
        processed->SetFrameSequence(raw->GetFrameSequence());
        // Let go before delivery, so the raw frame is not held while handlers and slots run.
        raw.Release();
        Deliver(processed);
        processed.Release();
        if (period == 0)
            continue;
        const uint32_t elapsed = stopwatch.Now();
        // With a 20 ms period and 7 ms already spent, it waits 13 ms; at 20 ms or more it does not
        // wait. A stop request during the wait ends the thread.
        if (elapsed < period && Thread::WaitForStopRequest(period - elapsed))
            return;
        stopwatch.Restart();
    }
}

void ImageThread::Deliver(const BufferSharedPtr& processed)
{
    // One handle serves the FIFO, the event and the slots.
    const BufferPtr handle(processed);
    if (parts_.ImageFifo.GetEnabled())
        parts_.ImageFifo.Push(handle);
    parts_.Processed.Push(processed);
    parts_.Events.frameAcquired.Raise(handle);
    parts_.Events.frameAcquiredSignal.Notify(parts_.Source, handle);
}

} // namespace CVynUSB3
