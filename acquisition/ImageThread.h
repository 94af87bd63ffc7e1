#pragma once

#include "acquisition/FrameQueue.h"
#include "acquisition/IVideoSource.h"
#include "acquisition/LiveDisplaySettings.h"
#include "acquisition/VideoSourceEvents.h"
#include "core/Thread.h"
#include "imaging/BufferFifo.h"
#include "imaging/MultithreadProcessing.h"

#include <cstdint>

namespace CVynUSB3 {

// A video source's image thread ("VynImgProc_<head>", highest priority):
// converts every raw frame of the raw queue, in order, into a free buffer of
// the processed queue on the conversion pool, and delivers it: into the
// image FIFO (when enabled), the processed queue, the "FrameAcquired" event,
// then the frame slots. At most MaxProcessedFPS frames a second, read when
// the thread starts. A frame that finds no processed buffer for want of
// memory is skipped; any other failure ends the thread.
class ImageThread {
public:
    // What the video source lends the thread; all outlive it.
    struct Parts {
        FrameQueue& Raw;
        FrameQueue& Processed;
        MultithreadProcessing& Conversion;
        BufferFifo& ImageFifo;
        VideoSourceEvents& Events;
        IVideoSource* Source;
    };

    ImageThread(uint32_t head, const LiveDisplaySettings& settings, const Parts& parts);
    ImageThread(const ImageThread&) = delete;
    ImageThread& operator=(const ImageThread&) = delete;
    ~ImageThread();

    // Does nothing while it runs.
    void Start();
    // Wakes the thread from its pause and joins it without limit. The raw
    // queue must be flushed first, so that a wait for a frame ends.
    void Stop();
    bool IsRunning() { return thread_.IsRunning(); }
    const Thread& GetThread() const noexcept { return thread_; }

private:
    void Loop();
    void Deliver(const BufferSharedPtr& processed);

    const LiveDisplaySettings& settings_;
    const Parts parts_;
    // Last, so that it ends before what its loop uses.
    Thread thread_;
};

} // namespace CVynUSB3
