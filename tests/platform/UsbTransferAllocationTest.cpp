// A program of its own: it counts the process's allocations.
#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbPort.h"
#include "platform/usb/UsbTransfer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>


using namespace CVynUSB3::Platform;
using CVynUSB3::Testing::CountedAllocations;

namespace {

const UsbEndpointDescriptor kBulkOut{0x01, UsbEndpointType::Bulk, 512};
const UsbEndpointDescriptor kBulkIn{0x81, UsbEndpointType::Bulk, 512};
const UsbEndpointDescriptor kIsoIn{0x83, UsbEndpointType::Isochronous, 1024};

// A device whose transfers all succeed at once, completed on a thread of its
// own. It keeps its pending requests in fixed storage, so every allocation
// counted is the transfer layer's, and it holds each completed request until
// it completes the next, as the contract allows: a record the caller has
// finished may still be reachable from the backend.
class QuietConnection final : public UsbPortConnection {
public:
    QuietConnection()
    {
        completer_ = std::thread([this] { CompleteAll(); });
    }
    ~QuietConnection() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        completer_.join();
    }

    UsbDeviceDescription Describe() const override
    {
        UsbDeviceDescription description;
        description.identity = {0xFEED, 0x0042, 0x0300, L"Test Maker", L"QUIET", L"Q0001", L"QUIET Probe"};
        description.altSettings = {{0, {kBulkOut, kBulkIn, kIsoIn}}};
        return description;
    }
    bool IsGone() const noexcept override { return false; }
    uint8_t GetAltSetting() const override { return 0; }
    uint32_t SetAltSetting(uint8_t) override { return UsbError::Success; }
    uint32_t ResetPort() override { return UsbError::Success; }
    uint32_t ClearHalt(uint8_t) override { return UsbError::Success; }
    void Cancel(const UsbTransferRequest&) override {} // every request completes promptly anyway

    uint32_t Submit(const std::shared_ptr<UsbTransferRequest>& request) override
    {
        {
            std::lock_guard lock(mutex_);
            if (count_ == queue_.size())
                return UsbError::GeneralFailure;
            queue_[(first_ + count_++) % queue_.size()] = request;
        }
        changed_.notify_all();
        return UsbError::Success;
    }

private:
    void CompleteAll()
    {
        std::shared_ptr<UsbTransferRequest> held;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || count_ > 0; });
            if (count_ == 0)
                return;
            std::shared_ptr<UsbTransferRequest> request = std::move(queue_[first_]);
            first_ = (first_ + 1) % queue_.size();
            --count_;
            lock.unlock();
            held.reset();
            request->Complete(UsbError::Success, request->GetLength());
            held = std::move(request);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::shared_ptr<UsbTransferRequest>, 64> queue_;
    size_t first_ = 0;
    size_t count_ = 0;
    bool stopping_ = false;
    std::thread completer_;
};

class QuietBackend final : public UsbBackend {
public:
    std::vector<UsbDeviceEntry> ListDevices() override
    {
        return {UsbDeviceEntry{0, 1, QuietConnection().Describe().identity}};
    }
    std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) override
    {
        if (number != 0) {
            error = UsbError::DeviceNotConnected;
            return nullptr;
        }
        return std::make_unique<QuietConnection>();
    }
    UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler) override { return {}; }
};

struct SteadyCase {
    uint8_t address;
    size_t inFlight; // transfers kept pending, as a streaming thread keeps them
};

class SteadyTransfers : public ::testing::TestWithParam<SteadyCase> {};

// Every cycle once the first ones have run: begin, wait, finish, begin again
// in the slot just finished.
TEST_P(SteadyTransfers, BeginWaitFinishCyclesAllocateNothing)
{
    UsbPort port(std::make_shared<QuietBackend>());
    ASSERT_TRUE(port.Open(0));
    UsbEndpoint& endpoint = *port.FindEndpoint(GetParam().address);
    // Room for two more than kept in flight: a finished record may still be
    // held by the backend, and reach the link's list, when its slot begins
    // again.
    std::vector<uint8_t> buffers((GetParam().inFlight + 2) * 1024);
    std::vector<UsbTransfer> slots(GetParam().inFlight);
    auto cycle = [&](size_t rounds) {
        size_t failures = 0;
        for (size_t round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < slots.size(); ++i) {
                if (slots[i].IsBegun()) {
                    size_t length = 0;
                    endpoint.WaitForXfer(slots[i], UsbNoTimeLimit);
                    failures += endpoint.FinishDataXfer(slots[i], length) && length == 1024 ? 0 : 1;
                }
                slots[i] = endpoint.BeginDataXfer(buffers.data() + i * 1024, 1024);
                failures += slots[i].IsSubmitted() ? 0 : 1;
            }
        }
        return failures;
    };
    {
        // The most records and pending entries the cycles below can need,
        // reached at once instead of by chance of timing.
        std::vector<UsbTransfer> burst(GetParam().inFlight + 2);
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = endpoint.BeginDataXfer(buffers.data() + i * 1024, 1024);
        for (UsbTransfer& transfer : burst) {
            size_t length = 0;
            endpoint.WaitForXfer(transfer, UsbNoTimeLimit);
            ASSERT_TRUE(endpoint.FinishDataXfer(transfer, length));
        }
    }
    ASSERT_EQ(cycle(4), 0u);

    const uint64_t before = CountedAllocations();
    const size_t failures = cycle(500);
    const uint64_t allocations = CountedAllocations() - before;
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, SteadyTransfers,
                         ::testing::Values(SteadyCase{0x81, 1}, SteadyCase{0x81, 8}, SteadyCase{0x83, 32},
                                           SteadyCase{0x01, 4}));

} // namespace
