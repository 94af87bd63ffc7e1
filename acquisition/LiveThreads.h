#pragma once

#include "acquisition/DisplayThread.h"
#include "acquisition/FramePainter.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/ImageThread.h"
#include "acquisition/LiveDisplaySettings.h"
#include "core/FrequencyMeter.h"
#include "imaging/MultithreadProcessing.h"

#include <cstdint>

namespace CVynUSB3 {

// The threads a video source runs while it acquires with its image thread
// on: the display thread, the conversion workers and the image thread,
// started and stopped in the order that keeps every wait answerable.
class LiveThreads {
public:
    struct Parts {
        FrameQueue& Raw;
        FrameQueue& Processed;
        MultithreadProcessing& Conversion;
        BufferFifo& ImageFifo;
        VideoSourceEvents& Events;
        IVideoSource* Source;
        FramePainter& Painter;
        FrequencyMeter& DisplayedRate;
    };

    LiveThreads(uint32_t head, const LiveDisplaySettings& settings, const Parts& parts);
    LiveThreads(const LiveThreads&) = delete;
    LiveThreads& operator=(const LiveThreads&) = delete;
    // Stops.
    ~LiveThreads();

    // The display thread when the painter has display objects, the
    // conversion workers, then the image thread. When one cannot start,
    // everything is stopped again (Stop) and the error raised.
    void Start();
    // Flushes both queues, then stops the image thread, the workers and the
    // display thread, each woken at once from a pause however long its
    // period. Does nothing for threads that do not run.
    void Stop();

    ImageThread& GetImageThread() noexcept { return image_; }
    DisplayThread& GetDisplayThread() noexcept { return display_; }

private:
    FrameQueue& raw_;
    FrameQueue& processed_;
    MultithreadProcessing& conversion_;
    FramePainter& painter_;
    ImageThread image_;
    DisplayThread display_;
};

} // namespace CVynUSB3
