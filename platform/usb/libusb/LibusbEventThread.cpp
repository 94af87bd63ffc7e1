#include "platform/usb/libusb/LibusbEventThread.h"

#include <pthread.h>

#include <utility>

namespace CVynUSB3::Platform {

LibusbEventThread::LibusbEventThread(LibusbSession& session, std::function<void()> betweenRounds)
    : session_(session), betweenRounds_(std::move(betweenRounds))
{
    thread_ = std::thread([this] { Run(); });
}

LibusbEventThread::~LibusbEventThread()
{
    stopping_.store(true);
    Wake();
    thread_.join();
}

void LibusbEventThread::Wake()
{
    session_.Calls().InterruptEventHandler(session_.Context());
}

void LibusbEventThread::Run()
{
    pthread_setname_np(pthread_self(), "VynUsbEvents");
    while (!stopping_.load()) {
        // A bounded round, so a stop or rescan is never held up by a missed wake-up.
        timeval round{0, 250000};
        session_.Calls().HandleEventsTimeout(session_.Context(), &round);
        session_.CloseBuried();
        if (!stopping_.load())
            betweenRounds_();
    }
    session_.CloseBuried();
}

} // namespace CVynUSB3::Platform
