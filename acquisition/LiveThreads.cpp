/*
 * Bundles a video source's image thread, display thread and conversion pool, starting the display
 * thread first and the image thread last.
 */
#include "acquisition/LiveThreads.h"

namespace CVynUSB3 {

LiveThreads::LiveThreads(uint32_t head, const LiveDisplaySettings& settings, const Parts& parts)
    : raw_(parts.Raw), processed_(parts.Processed), conversion_(parts.Conversion), painter_(parts.Painter),
      image_(head, settings,
             ImageThread::Parts{parts.Raw, parts.Processed, parts.Conversion, parts.ImageFifo, parts.Events,
                                parts.Source}),
      display_(head, settings, parts.Processed, parts.Painter, parts.DisplayedRate)
{
}

LiveThreads::~LiveThreads()
{
    try {
        Stop();
    } catch (...) {
        // A failed join: each thread's own destructor lets it go.
    }
}

void LiveThreads::Start()
{
    try {
        if (painter_.HasDisplayObjects())
            display_.Start();
        conversion_.Start();
        image_.Start();
    } catch (...) {
        // Undoes whatever did start before the error is raised again.
        Stop();
        throw;
    }
}

void LiveThreads::Stop()
{
    // Flushed first, so threads waiting on either queue return and can be joined.
    raw_.Flush();
    processed_.Flush();
    image_.Stop();
    conversion_.Stop();
    display_.Stop();
}

} // namespace CVynUSB3
