// A backend that completes several requests as one run: quietly first, each
// in order, then wakes their waiters.
#include "platform/usb/UsbBackend.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbPort.h"
#include "platform/usb/UsbTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace CVynUSB3::Platform;

namespace {

// The only endpoint the held device offers: bulk IN at address 0x81 with 512-byte packets.
// Describe lists it under alternate setting 0, so the test's FindEndpoint(0x81) finds it.
const UsbEndpointDescriptor kBulkIn{0x81, UsbEndpointType::Bulk, 512};

// Keeps every request it is given; the test completes them.
class HeldConnection final : public UsbPortConnection {
public:
    // Shares its vector with the backend, so the test reaches every request that any connection
    // opened from the backend has submitted.
    explicit HeldConnection(std::shared_ptr<std::vector<std::shared_ptr<UsbTransferRequest>>> held)
        : held_(std::move(held))
    {
    }

    UsbDeviceDescription Describe() const override
    {
        UsbDeviceDescription description;
        description.identity = {0xFEED, 0x0043, 0x0300, L"Test Maker", L"HELD", L"H0001", L"HELD Probe"};
        description.altSettings = {{0, {kBulkIn}}};
        return description;
    }
    bool IsGone() const noexcept override { return false; }
    uint8_t GetAltSetting() const override { return 0; }
    uint32_t SetAltSetting(uint8_t) override { return UsbError::Success; }
    uint32_t ResetPort() override { return UsbError::Success; }
    uint32_t ClearHalt(uint8_t) override { return UsbError::Success; }
    void Cancel(const UsbTransferRequest&) override {}
    // Never completes anything. It only records the request and reports success, so each transfer
    // stays pending until the test calls CompleteQuietly and WakeWaiters itself.
    uint32_t Submit(const std::shared_ptr<UsbTransferRequest>& request) override
    {
        held_->push_back(request); // only the test's thread submits
        return UsbError::Success;
    }

private:
    std::shared_ptr<std::vector<std::shared_ptr<UsbTransferRequest>>> held_;
};

class HeldBackend final : public UsbBackend {
public:
    std::vector<UsbDeviceEntry> ListDevices() override
    {
        // Builds a throwaway connection only to reuse its identity, so the one listed device,
        // index 0, matches what an opened connection describes.
        return {UsbDeviceEntry{0, 1, HeldConnection(held).Describe().identity}};
    }
    std::unique_ptr<UsbPortConnection> Open(uint32_t number, uint32_t& error) override
    {
        // Only device 0 exists. Any other number fails with DeviceNotConnected and a null
        // connection.
        if (number != 0) {
            error = UsbError::DeviceNotConnected;
            return nullptr;
        }
        return std::make_unique<HeldConnection>(held);
    }
    UsbHotplugSubscription SubscribeHotplug(UsbHotplugHandler) override { return {}; }

    std::shared_ptr<std::vector<std::shared_ptr<UsbTransferRequest>>> held =
        std::make_shared<std::vector<std::shared_ptr<UsbTransferRequest>>>();
};

TEST(UsbTransferRun, QuietCompletionsReadAsCompleteAtOnceAndTheWakeReachesASleepingWaiter)
{
    auto backend = std::make_shared<HeldBackend>();
    UsbPort port(backend);
    ASSERT_TRUE(port.Open(0));
    UsbEndpoint& endpoint = *port.FindEndpoint(0x81);
    std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(64));
    std::vector<UsbTransfer> transfers;
    for (auto& buffer : buffers)
        transfers.push_back(endpoint.BeginDataXfer(buffer.data(), buffer.size()));
    // The completion loop below pairs run[i] with transfers[i], so the three BeginDataXfer calls
    // must have left exactly three held requests in submission order.
    ASSERT_EQ(backend->held->size(), 3u);

    // The first one's waiter sleeps until the run's wake.
    bool woken = false;
    // With no time limit, this thread can only return after something wakes the first request's
    // waiters.
    std::thread waiter([&] { woken = endpoint.WaitForXfer(transfers[0], UsbNoTimeLimit); });
    // Gives the waiter time to be asleep before any completion, so it cannot simply find its
    // transfer already done. The 20 ms is a margin, not a guarantee.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const std::vector<std::shared_ptr<UsbTransferRequest>> run = *backend->held;
    for (size_t i = 0; i < run.size(); ++i)
        run[i]->CompleteQuietly(UsbError::Success, i + 1);
    // A zero timeout only polls. It passes because quiet completion already marks the request
    // complete before any wake has been sent.
    EXPECT_TRUE(endpoint.WaitForXfer(transfers[1], 0));
    EXPECT_TRUE(endpoint.WaitForXfer(transfers[2], 0));
    // Wakes go out only after every request in the run is complete.
    for (const auto& request : run)
        request->WakeWaiters();
    waiter.join();
    EXPECT_TRUE(woken);

    for (size_t i = 0; i < transfers.size(); ++i) {
        size_t length = 0;
        EXPECT_TRUE(endpoint.FinishDataXfer(transfers[i], length));
        EXPECT_EQ(length, i + 1);
    }
}

} // namespace
