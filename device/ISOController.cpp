/*
 * Runs the image stream of one device. It keeps the registered video controllers and packet
 * consumers, picks the ports' USB alternate settings, and starts and stops one transfer thread per
 * port plus a collector. A start either negotiates isochronous settings or selects the bulk
 * setting, builds a fresh StreamShared that the threads hold through shared pointers, and waits
 * for every port to report started. A stop joins the collector and then the transfer threads, and
 * only after that touches the camera. Closing the device stops every controller before the threads
 * go, and frame fetches end only after the threads are joined.
 */
#include "device/ISOController.h"

#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/Runnable.h"
#include "core/StringUtils.h"
#include "device/Device.h"
#include "device/TransferThread.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbPort.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace CVynUSB3 {

ISOController::ISOController(Device& device) : device_(device) {}

ISOController::~ISOController()
{
    // Only the threads are stopped here, so the destructor makes no camera access even if the
    // camera has already gone.
    StopThreads();
}

void ISOController::RegisterVideoController(IStreamingVideoController* controller)
{
    videoControllers_.push_back(controller);
}

void ISOController::UnregisterVideoController(IStreamingVideoController* controller) noexcept
{
    std::erase(videoControllers_, controller);
}

void ISOController::RegisterConsumer(IISOConsumer* consumer)
{
    consumers_.push_back(consumer);
}

void ISOController::UnregisterConsumer(IISOConsumer* consumer) noexcept
{
    std::erase(consumers_, consumer);
}

void ISOController::OnDeviceClosing(bool mark)
{
    // Every controller stops and every fetch ends, also after a failed
    // stop (a camera that went away); the first failure is raised then.
    std::exception_ptr failure;
    for (IStreamingVideoController* controller : videoControllers_) {
        // On a re-initialisation, each controller is first marked started and is then switched off
        // and stopped.
        if (mark)
            controller->MarkStarted();
        try {
            controller->SwitchAcquisitionOff();
        } catch (...) {
            // The camera may be gone; its acquisition stops below all the same.
        }
        try {
            controller->StopAcquisition();
        } catch (...) {
            // Only the first stop failure is kept; later failures are dropped so every remaining
            // controller still gets its stop.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The ports close next: no transfer may still run on them.
    StopThreads();
    // Fetches end only after the transfer threads and collector are joined.
    for (IStreamingVideoController* controller : videoControllers_)
        controller->EndFrameFetches();
    if (failure)
        std::rethrow_exception(failure);
}

void ISOController::OnDeviceInfoRead()
{
    // The revision is read once and handed to every controller, so all of them see the same value.
    const uint16_t revision = device_.GetRevision();
    for (IStreamingVideoController* controller : videoControllers_)
        controller->OnRevisionRead(revision);
}

uint32_t ISOController::GetRequiredBandwidth()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    // Two heads needing 20 and 12 KiB per microframe give 32, the total the isochronous
    // negotiation must reach.
    uint32_t sum = 0;
    for (IStreamingVideoController* controller : videoControllers_)
        sum += controller->GetRequiredBandwidth();
    return sum;
}

bool ISOController::IsAcquiring(bool probeCamera)
{
    // With the register cache on and no probe, the answer comes from local state: running, and no
    // stop requested in the current shared state. Otherwise any controller that reports acquiring
    // makes the result true.
    if (GlobalOptions::GetRegisterCacheEnabled() && !probeCamera)
        return running_ && !shared_->stop.load();
    for (IStreamingVideoController* controller : videoControllers_)
        if (controller->IsAcquiring(probeCamera))
            return true;
    return false;
}

CVynUSB3::Lock ISOController::LockDispatch()
{
    // Locks the dispatch mutex of the current acquisition's shared state; the next start replaces
    // shared_ with a new one.
    return CVynUSB3::Lock(shared_->dispatch);
}

bool ISOController::GetXferActive()
{
    // There is no closed-check, so a closed camera reports the last thread state instead of
    // raising.
    CVynUSB3::Lock lock = device_.Lock(false);
    return running_;
}

Platform::UsbEndpoint* ISOController::GetStreamingEndPoint(Platform::UsbPort& port)
{
    // Held for the whole endpoint scan; raises on a closed camera.
    CVynUSB3::Lock transactions = device_.LockTransactions(true);
    // The scan never goes past the platform's per-setting endpoint maximum, even when the port
    // reports more endpoints.
    const size_t count = std::min(port.GetEndpointCount(), Platform::UsbMaxEndpointsPerAltSetting);
    for (size_t i = 0; i < count; ++i) {
        Platform::UsbEndpoint* endpoint = port.GetEndpoint(i);
        if (endpoint != nullptr && endpoint->IsIn() && endpoint->GetAddress() == kStreamingEndpoint)
            return endpoint;
    }
    throw XFerException(L"No suitable endpoint for video streaming.", 255);
}

std::vector<uint8_t> ChooseIsoAltSettings(const Array<uint32_t>& bandwidthTable, const Array<uint32_t>& limits,
                                          size_t ports, uint8_t controlAltSetting, uint32_t required)
{
    const size_t settings = bandwidthTable.Count();
    // Settings beyond the table count as carrying nothing.
    auto bandwidthOf = [&](size_t setting) { return setting < settings ? bandwidthTable[setting] : 0u; };
    // Without a setting that reaches the limit, the port may use the highest
    // isochronous one (a bulk-only setting beyond it carries nothing here).
    size_t highest = 0;
    for (size_t a = 0; a < settings; ++a)
        if (bandwidthTable[a] != 0)
            highest = a;
    std::vector<uint8_t> maxAlt(ports);
    uint64_t reachable = 0;
    for (size_t p = 0; p < ports; ++p) {
        const uint32_t limit = p < limits.Count() ? limits[p] : ISOController::kUnlimitedBandwidth;
        // With table {0,8,16,24,32} and limit 16, the first setting reaching 16 is 2. No setting
        // reaches a limit of 48, so setting 4, the highest nonzero one, is used instead.
        size_t chosen = highest;
        for (size_t a = 0; a < settings; ++a)
            if (bandwidthTable[a] >= limit) {
                chosen = a;
                break;
            }
        maxAlt[p] = static_cast<uint8_t>(chosen);
        reachable += bandwidthOf(chosen);
    }
    auto notEnough = [required] {
        return CVynUSB3::Exception(
            StringUtils::Format(L"Not enough bandwidth to start live (%u KiB per uFrame required).", required)
                .CStr());
    };
    // The check uses every port at its highest allowed setting: in the example, 16 + 32 = 48
    // covers a requirement of 40.
    if (reachable < required)
        throw notEnough();

    std::vector<uint8_t> current(ports);
    uint64_t sum = 0;
    for (size_t p = 0; p < ports; ++p) {
        // Each port starts at the first nonzero setting from the control setting up to its
        // maximum. If there is none, it starts at the control setting, which is still capped at
        // the maximum.
        size_t start = controlAltSetting;
        while (start <= maxAlt[p] && bandwidthOf(start) == 0)
            ++start;
        if (start > maxAlt[p])
            start = controlAltSetting;
        // A port never streams above its limit.
        current[p] = static_cast<uint8_t>(std::min<size_t>(start, maxAlt[p]));
        sum += bandwidthOf(current[p]);
    }
    auto canRise = [&] {
        for (size_t p = 0; p < ports; ++p)
            if (current[p] < maxAlt[p])
                return true;
        return false;
    };
    // In the example, both ports start at 1 (sum 16). The rotation raises port 0 to 2 (24) and
    // port 1 to 2 (32), skips port 0 at its maximum, and raises port 1 to 3 (40), giving {2,3}.
    for (size_t p = 0; sum < required; p = (p + 1) % ports) {
        if (!canRise())
            throw notEnough();
        if (current[p] < maxAlt[p]) {
            sum -= bandwidthOf(current[p]);
            ++current[p];
            sum += bandwidthOf(current[p]);
        }
    }
    return current;
}

std::vector<uint8_t> ISOController::NegotiateIsoSettings(size_t ports)
{
    const uint32_t required = GetRequiredBandwidth();
    PortSet& portSet = device_.GetPortSet();
    return ChooseIsoAltSettings(portSet.GetIsoBandwidthTable(), bandwidthLimits_, ports,
                                portSet.GetControlAltSetting(), required);
}

void ISOController::StartAcquisition()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    // A second start while running does nothing.
    if (running_)
        return;
    // Threads or an active collector left from an earlier acquisition refuse a new start.
    if (!transferThreads_.empty() || shared_->collectorActive.load())
        throw CVynUSB3::Exception(L"Previous acquisition was not correctly stopped.");
    PortSet& portSet = device_.GetPortSet();
    const size_t ports = portSet.Count();
    // Set before any thread starts, so no packet is assembled under the previous mode.
    for (IISOConsumer* consumer : consumers_)
        consumer->SetMultiFrameAssembly(ports > 1);

    if (!useBulkEndPoint_) {
        const std::vector<uint8_t> settings = NegotiateIsoSettings(ports);
        if (transferLengthRegister_)
            device_.WriteQuadlet(kTransferModeRegister, 1);
        Array<uint8_t> chosen(settings.size());
        std::copy(settings.begin(), settings.end(), chosen.begin());
        device_.SelectAltInterfaces(chosen, true);
    } else {
        // The camera's transfer length is the host's: the periods one transfer spans.
        if (transferLengthRegister_)
            device_.WriteQuadlet(kTransferModeRegister, PeriodsPerTransfer(xferPeriods_));
        // A bulk start needs the port set to have found a bulk alternate setting.
        if (portSet.GetBulkAltSetting() == PortSet::kNoAltSetting)
            throw CVynUSB3::Exception(L"Bulk endpoint not found.");
        device_.SelectAltInterface(portSet.GetBulkAltSetting(), true);
    }

    std::vector<std::shared_ptr<Platform::UsbPort>> shared;
    // Each thread receives shared ownership of every port.
    for (size_t p = 0; p < ports; ++p)
        shared.push_back(portSet.Share(p));
    TransferSettings settings;
    settings.requests = xferRequests_;
    settings.periods = xferPeriods_;
    settings.bulk = useBulkEndPoint_;
    settings.disableIdleStates = disableIdleStates_;
    settings.transferLengthRegister = transferLengthRegister_;
    settings.revision = device_.GetRevision();
    StartThreads(shared, settings);
    // Every port's thread must report started within the wait. Otherwise a forced stop resets the
    // alternate settings and ports before the error is raised.
    if (!shared_->WaitForStart(static_cast<uint32_t>(ports), std::chrono::milliseconds(kStartWaitMs))) {
        StopAcquisition(true);
        throw AcqThreadException(L"Error starting iso thread.");
    }
    // Set only after a confirmed start, so a failed start leaves the controller not running.
    running_ = true;
}

void ISOController::StartThreads(const std::vector<std::shared_ptr<Platform::UsbPort>>& ports,
                                 const TransferSettings& settings)
{
    // Each acquisition gets its own shared state: a thread let go at an
    // earlier stop keeps the one it had.
    auto shared = std::make_shared<StreamShared>();
    shared->consumers = consumers_;
    shared->deviceFamily = device_.GetDeviceFamily();
    // The ring is sized from the request count and the port count before the collector can use it.
    shared->collectorRing->Reset(CollectorRingCapacity(settings.requests, ports.size()));
    shared->collectorActive.store(true);
    // Published before any thread starts, so LockDispatch and the counters already refer to this
    // acquisition.
    shared_ = shared;
    // The collector captures the shared state by value and so keeps it alive while it runs.
    collector_ = std::make_unique<Thread>(FunctionRunnable([shared] { RunCollector(shared); }),
                                          kThreadPriorityHighest, String(L"VynCollector_0"));
    collector_->Start();

    // Transfer threads find their endpoint through this controller, which takes the transaction
    // lock.
    auto lookup = [this](Platform::UsbPort& port) { return GetStreamingEndPoint(port); };
    for (size_t p = 0; p < ports.size(); ++p) {
        auto body = std::make_shared<TransferThread>(shared, ports, settings, lookup);
        transferThreads_.push_back(std::make_unique<Thread>(FunctionRunnable([body] { body->Run(); }),
                                                            kThreadPriorityHighest,
                                                            StringUtils::Format(L"VynIso_%d", static_cast<int>(p))));
        transferThreads_.back()->Start();
    }
}

void ISOController::StopAcquisition(bool force)
{
    CVynUSB3::Lock lock = device_.Lock(false);
    // A normal stop leaves the threads running while any controller still reports started; a
    // forced stop ends them regardless.
    if (!force) {
        if (!running_)
            return;
        for (IStreamingVideoController* controller : videoControllers_)
            if (controller->IsStarted())
                return;
    }
    StopThreads();
    // The threads are gone before any camera access; a closed camera needs nothing more.
    if (!device_.IsOpen())
        return;
    PortSet& portSet = device_.GetPortSet();
    try {
        if (force) {
            portSet.ResetAltInterfaces();
            device_.ResetPorts();
        }
        device_.SelectAltInterface(portSet.GetControlAltSetting(), true);
    } catch (...) {
        // A forced stop ends whatever the camera answers.
        if (!force)
            throw;
    }
}

void ISOController::StopThreads()
{
    std::shared_ptr<StreamShared> shared = shared_;
    // The ring is aborted first so that a collector waiting on it wakes and the join can succeed.
    shared->collectorRing->Abort();
    if (collector_ != nullptr) {
        if (!collector_->Join(kJoinMs))
            collector_->Terminate();
        collector_.reset();
    }
    // The transfer threads are asked to stop only after the collector has gone.
    shared->RequestStop();
    while (!transferThreads_.empty()) {
        if (!transferThreads_.back()->Join(kJoinMs))
            transferThreads_.back()->Terminate();
        transferThreads_.pop_back();
        // The port counter drops by one for each thread let go, whether it was joined or
        // terminated.
        shared->portCounter.fetch_sub(1);
    }
    // The ring is emptied and running_ cleared even when threads had to be terminated.
    shared->collectorRing->Reset(0);
    running_ = false;
}

} // namespace CVynUSB3
