#include "sim/SimBus.h"

#include "platform/os/WakeWord.h"
#include "sim/GrowingRing.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace CVynUSB3::Sim {

namespace UsbError = Platform::UsbError;
using Platform::UsbHotplugEvent;

// Completes the transfers that the pipes have finished, in order, one
// completer at a time (its own thread or a draining device thread) and with
// no lock of the simulator held.
class SimBus::CompletionQueue final : public SimCompletionSink {
public:
    CompletionQueue()
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~CompletionQueue() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.Wake();
        }
        thread_.join();
    }

    void Deliver(std::shared_ptr<Platform::UsbTransferRequest> request, uint32_t error, size_t transferred) override
    {
        std::lock_guard lock(mutex_);
        queue_.Push(Item{std::move(request), error, transferred});
        changed_.Wake();
    }

    void DeliverQuietly(std::shared_ptr<Platform::UsbTransferRequest> request, uint32_t error,
                        size_t transferred) override
    {
        std::lock_guard lock(mutex_);
        queue_.Push(Item{std::move(request), error, transferred});
    }

    // The items were queued under the mutex: a thread that has not seen
    // them read its word before this wake, so it does not sleep through it.
    void Wake() override { changed_.Wake(); }

    void Drain() override
    {
        std::unique_lock lock(mutex_);
        if (completing_ || paused_) {
            changed_.Wake(); // the completer at work takes them, or the thread once resumed
            return;
        }
        CompleteQueuedLocked(lock);
    }

    void SetPaused(bool paused)
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        changed_.Wake();
    }

private:
    struct Item {
        std::shared_ptr<Platform::UsbTransferRequest> request;
        uint32_t error;
        size_t transferred;
    };

    void Run()
    {
        pthread_setname_np(pthread_self(), "VynSimUsbXfer");
        // A batch thread never pushes aside the thread that woke it: a host
        // thread submitting a run of transfers finishes the run, and the
        // completions that piled up meanwhile go in one pass (best effort).
        sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.Await(lock, Platform::Deadline(Platform::kInfiniteWaitMs),
                           [&] { return stopping_ || (!paused_ && !completing_ && !queue_.Empty()); });
            if (stopping_)
                paused_ = false; // a bus that goes away delivers everything
            if (queue_.Empty())
                return; // stopping, everything delivered
            CompleteQueuedLocked(lock);
        }
    }

    // The caller becomes the one completer until the queue is empty (or
    // paused). All that is queued completes as one run: each reads as
    // complete before any waiter is woken, so that a thread waiting for the
    // first finds the rest done instead of sleeping again.
    void CompleteQueuedLocked(std::unique_lock<std::mutex>& lock)
    {
        completing_ = true;
        while (!queue_.Empty() && !paused_) {
            while (!queue_.Empty())
                run_.push_back(queue_.Take());
            lock.unlock();
            for (Item& item : run_)
                item.request->CompleteQuietly(item.error, item.transferred);
            for (Item& item : run_)
                item.request->WakeWaiters();
            run_.clear(); // keeps its storage
            lock.lock();
        }
        completing_ = false;
    }

    std::mutex mutex_;
    Platform::WakeWord changed_; // woken after the change, which was made under the mutex
    GrowingRing<Item> queue_; // keeps its storage: completing allocates nothing
    std::vector<Item> run_;   // the run being completed, by the one completer only; also kept
    bool stopping_ = false;
    bool paused_ = false;
    bool completing_ = false; // a run is being completed, outside the mutex
    std::thread thread_;
};

class SimBus::Connection final : public Platform::UsbPortConnection {
public:
    Connection(std::shared_ptr<SimUsbPort> port, uint64_t session) : port_(std::move(port)), session_(session) {}

    Platform::UsbDeviceDescription Describe() const override { return port_->GetDescription(); }
    bool IsGone() const noexcept override { return !port_->IsSession(session_); }
    uint8_t GetAltSetting() const override { return port_->GetAltSetting(); }
    uint32_t SetAltSetting(uint8_t altSetting) override { return port_->SetAltSetting(session_, altSetting); }
    uint32_t ResetPort() override { return port_->Reset(session_); }
    uint32_t Submit(const std::shared_ptr<Platform::UsbTransferRequest>& request) override
    {
        return port_->Submit(session_, request);
    }
    void Cancel(const Platform::UsbTransferRequest& request) override { port_->Cancel(request); }
    uint32_t ClearHalt(uint8_t address) override { return port_->ClearHalt(session_, address); }

private:
    std::shared_ptr<SimUsbPort> port_;
    uint64_t session_;
};

SimBus::SimBus() : completions_(std::make_shared<CompletionQueue>()), notifier_("VynSimHotplug") {}

SimBus::~SimBus()
{
    std::vector<Slot> slots;
    {
        std::lock_guard lock(mutex_);
        slots.swap(slots_);
    }
    for (Slot& slot : slots)
        slot.port->Detach();
    notifier_.Flush();
    // The completion queue delivers what the detach failed before its thread ends.
}

Platform::UsbDeviceEntry SimBus::EntryLocked(size_t index) const
{
    Platform::UsbDeviceEntry entry;
    entry.number = static_cast<uint32_t>(index);
    entry.instanceId = slots_[index].instanceId;
    entry.identity = slots_[index].port->GetDescription().identity;
    return entry;
}

void SimBus::Plug(const std::shared_ptr<SimUsbPort>& port)
{
    std::lock_guard lock(mutex_);
    const uint64_t session = port->Attach(completions_);
    slots_.push_back(Slot{port, nextInstanceId_++, session});
    notifier_.Post(UsbHotplugEvent{UsbHotplugEvent::Kind::Arrived, EntryLocked(slots_.size() - 1)});
}

void SimBus::Unplug(const SimUsbPort& port)
{
    std::lock_guard lock(mutex_);
    auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.port.get() == &port; });
    if (found == slots_.end())
        return;
    UsbHotplugEvent event{UsbHotplugEvent::Kind::Removed, EntryLocked(static_cast<size_t>(found - slots_.begin()))};
    found->port->Detach();
    slots_.erase(found);
    notifier_.Post(std::move(event));
}

bool SimBus::IsPlugged(const SimUsbPort& port) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.port.get() == &port; });
}

void SimBus::PauseCompletions()
{
    completions_->SetPaused(true);
}

void SimBus::ResumeCompletions()
{
    completions_->SetPaused(false);
}

void SimBus::FlushNotifications()
{
    notifier_.Flush();
}

std::vector<Platform::UsbDeviceEntry> SimBus::ListDevices()
{
    std::lock_guard lock(mutex_);
    std::vector<Platform::UsbDeviceEntry> entries;
    for (size_t i = 0; i < slots_.size(); ++i)
        entries.push_back(EntryLocked(i));
    return entries;
}

std::unique_ptr<Platform::UsbPortConnection> SimBus::Open(uint32_t number, uint32_t& error)
{
    std::lock_guard lock(mutex_);
    if (number >= slots_.size()) {
        error = UsbError::DeviceNotConnected;
        return nullptr;
    }
    if (slots_[number].port->TakeOpenRefusal()) {
        error = UsbError::GeneralFailure;
        return nullptr;
    }
    error = UsbError::Success;
    return std::make_unique<Connection>(slots_[number].port, slots_[number].session);
}

Platform::UsbHotplugSubscription SimBus::SubscribeHotplug(Platform::UsbHotplugHandler handler)
{
    return notifier_.Subscribe(std::move(handler));
}

} // namespace CVynUSB3::Sim
