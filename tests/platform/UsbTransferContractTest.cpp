/*
 * Specifies how UsbEndpoint and UsbPort transfers behave against the simulated bus. It covers bulk
 * IN packet boundaries, time-outs, waits and interrupts, finishing or dropping a transfer context,
 * aborts, halts, isochronous layout, unplug and close, and streaming from several threads. Most
 * tests use the fixture's one opened device and reach the device side through SimPipe. SimPipe
 * injects data, counts pending host transfers and queued packets, and can halt. A transfer goes
 * through BeginDataXfer, any number of WaitForXfer calls, then one FinishDataXfer. The last test
 * checks that every call ending transfers blocks until the bus has delivered their completion.
 */
#include "SimTestDevice.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

// Fills a buffer with one value. 0xEE serves throughout as the sentinel that shows a buffer was
// left untouched.
std::vector<uint8_t> Bytes(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

// Inherits the fixture, so each test starts with device 0 open at alt 0. Pipe reaches the device
// side of an endpoint.
class UsbTransferContract : public ::testing::Test, protected SimDeviceFixture {
protected:
    SimPipe& Pipe(uint8_t address) { return port->GetPipe(address); }
};


// Each case sends some messages from the device, then makes IN reads of the
// given buffer sizes; bulk packets are 512 bytes.
struct BulkInCase {
    const char* name;
    std::vector<size_t> messages;
    std::vector<size_t> reads;
    // errors and lengths are indexed like reads: the last error and byte count each read must
    // report.
    std::vector<uint32_t> errors;
    std::vector<size_t> lengths;
};

TEST_F(UsbTransferContract, BulkInReadsFollowPacketBoundaries)
{
    // A read stops at a short packet or at a full buffer. 1300 bytes are 512 + 512 + 276, so a
    // 1024-byte buffer takes two full packets and the next read gets 276. A message of exactly 512
    // bytes ends on a full packet, so one 1024-byte read runs on and collects 512 + 30 = 542. An
    // overflow fails with GeneralFailure and reports 0 bytes.
    const BulkInCase cases[] = {
        {"short read counts", {100}, {512}, {UsbError::Success}, {100}},
        {"message of several packets ends at its short packet", {1300}, {4096}, {UsbError::Success}, {1300}},
        {"full buffer ends the read, the rest waits", {1300}, {1024, 1024}, {0, 0}, {1024, 276}},
        {"messages stay apart", {10, 20}, {512, 512}, {0, 0}, {10, 20}},
        {"whole packets run on into the next message", {512, 30}, {1024}, {UsbError::Success}, {542}},
        {"empty message is a zero-length read", {0}, {512}, {UsbError::Success}, {0}},
        {"more than the buffer takes is an overflow", {600}, {100}, {UsbError::GeneralFailure}, {0}},
    };
    for (const BulkInCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so data queued by one case cannot reach the next.
        SimDeviceFixture fixture;
        for (size_t size : c.messages)
            fixture.port->GetPipe(0x81).Send(Bytes(size, 0x5A));
        UsbEndpoint& in = fixture.Endpoint(0x81);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            std::vector<uint8_t> buffer(c.reads[i]);
            // length goes in as the buffer size and comes back as the number of bytes moved.
            size_t length = buffer.size();
            EXPECT_EQ(in.XferData(buffer.data(), length), c.errors[i] == UsbError::Success);
            EXPECT_EQ(in.GetLastError(), c.errors[i]);
            EXPECT_EQ(length, c.lengths[i]);
        }
    }
}

TEST_F(UsbTransferContract, OutTransferHandsItsBytesToTheDevice)
{
    // Started before the write so the device side is already receiving. On failure it returns an
    // empty vector, which makes the final comparison fail.
    auto received = std::async(std::launch::async, [&] {
        std::vector<uint8_t> data;
        return Pipe(0x01).Receive(data, 5000ms) ? data : std::vector<uint8_t>{};
    });
    std::vector<uint8_t> request{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    size_t length = request.size();
    ASSERT_TRUE(Endpoint(0x01).XferData(request.data(), length));
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(received.get(), request);
}

TEST_F(UsbTransferContract, TimedOutReadIsCancelledAndLateDataWaitsForTheNextRead)
{
    UsbEndpoint& in = Endpoint(0x81);
    // A 30 ms time-out with nothing sent makes the read expire.
    in.SetTimeOut(30);
    std::vector<uint8_t> buffer(64, 0xEE);
    size_t length = buffer.size();
    EXPECT_FALSE(in.XferData(buffer.data(), length));
    EXPECT_EQ(in.GetLastError(), UsbError::Timeout);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Pipe(0x81).GetPendingHostTransfers(), 0u) << "the read must be cancelled before XferData returns";

    // Data sent after the time-out stays queued in the pipe rather than landing in the old buffer,
    // and the next read picks it up.
    const std::vector<uint8_t> late{0xCA, 0xFE};
    Pipe(0x81).Send(late);
    EXPECT_EQ(buffer, Bytes(64, 0xEE)) << "late data must not land in the abandoned buffer";
    in.SetTimeOut(5000);
    length = buffer.size();
    ASSERT_TRUE(in.XferData(buffer.data(), length));
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(buffer[0], 0xCA);
    EXPECT_EQ(buffer[1], 0xFE);
}

TEST_F(UsbTransferContract, WaitNeverCancelsAndTransfersCompleteInOrder)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(16));
    std::vector<UsbTransfer> transfers;
    for (auto& buffer : buffers) {
        transfers.push_back(in.BeginDataXfer(buffer.data(), buffer.size()));
        ASSERT_TRUE(transfers.back().IsSubmitted());
        EXPECT_EQ(in.GetLastError(), UsbError::IoPending);
    }
    // A 20 ms wait with no data fails but does not cancel: all three transfers stay pending on the
    // device.
    EXPECT_FALSE(in.WaitForXfer(transfers[0], 20));
    EXPECT_EQ(Pipe(0x81).GetPendingHostTransfers(), 3u);

    // Sends 1, 2 and 3 bytes of 0x10, 0x11 and 0x12. Transfer i must finish with i + 1 bytes
    // starting with 0x10 + i, so completions follow submission order.
    for (uint8_t i = 0; i < 3; ++i)
        Pipe(0x81).Send(Bytes(i + 1u, static_cast<uint8_t>(0x10 + i)));
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(in.WaitForXfer(transfers[i], 5000));
        size_t length = 0;
        ASSERT_TRUE(in.FinishDataXfer(transfers[i], length));
        EXPECT_EQ(length, i + 1);
        EXPECT_EQ(buffers[i][0], 0x10 + i);
    }
}

TEST_F(UsbTransferContract, InterruptedWaitsReturnWithoutEndingTheTransfers)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> first(16), later(16);
    UsbTransfer pending = in.BeginDataXfer(first.data(), first.size());
    ASSERT_TRUE(pending.IsSubmitted());
    // A wait without limit, ended from another thread.
    auto waited = std::async(std::launch::async, [&] { return in.WaitForXfer(pending, UsbNoTimeLimit); });
    // Confirms the unlimited wait is really blocked before interrupting it.
    ASSERT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    // Wakes the blocked waiter with false without cancelling, so the transfer stays pending on the
    // pipe.
    in.InterruptWaits();
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    EXPECT_FALSE(in.WaitForXfer(pending, UsbNoTimeLimit)); // and every later wait for it
    EXPECT_EQ(Pipe(0x81).GetPendingHostTransfers(), 1u);

    // A transfer begun afterwards is waited for as usual; both still complete.
    UsbTransfer fresh = in.BeginDataXfer(later.data(), later.size());
    // A transfer begun after the interrupt waits as usual: this wait fails only because no data
    // has arrived yet.
    EXPECT_FALSE(in.WaitForXfer(fresh, 20));
    // Data goes in submission order: 3 bytes to the older transfer, 4 bytes to the fresh one.
    Pipe(0x81).Send(Bytes(3, 0x31));
    Pipe(0x81).Send(Bytes(4, 0x32));
    ASSERT_TRUE(in.WaitForXfer(fresh, 5000));
    // Once the interrupted transfer has completed, waiting for it succeeds again.
    EXPECT_TRUE(in.WaitForXfer(pending, UsbNoTimeLimit));
    size_t length = 0;
    ASSERT_TRUE(in.FinishDataXfer(pending, length));
    EXPECT_EQ(length, 3u);
    ASSERT_TRUE(in.FinishDataXfer(fresh, length));
    EXPECT_EQ(length, 4u);
}

// A look at a pending transfer (time-out 0) never puts the thread to sleep:
// the streaming loop looks at every transfer before waiting for it.
TEST_F(UsbTransferContract, ALookAtAPendingTransferDoesNotSleep)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> buffer(16);
    UsbTransfer pending = in.BeginDataXfer(buffer.data(), buffer.size());
    ASSERT_TRUE(pending.IsSubmitted());
    // RUSAGE_THREAD counts only this thread's context switches, so work done on other threads does
    // not skew the figure.
    rusage before{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(in.WaitForXfer(pending, 0));
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    // A sleep per look would count 200 voluntary switches; allow a few for other causes.
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20);
    Pipe(0x81).Send(Bytes(2, 0x21));
    ASSERT_TRUE(in.WaitForXfer(pending, 5000));
    size_t length = 0;
    ASSERT_TRUE(in.FinishDataXfer(pending, length));
    EXPECT_EQ(length, 2u);
}

// A device thread that writes into the waiting transfers completes them
// itself, in order, when the bus's thread is idle: they read as complete as
// soon as the write returns. While completions are paused the bus keeps them.
TEST_F(UsbTransferContract, TransfersAWriteFilledCompleteOnTheWritersThreadUnlessPaused)
{
    UsbEndpoint& in = Endpoint(0x81);
    // Writes each byte as its 512-byte packet number plus one. Offset 0 is 1, offset 1023 is 2,
    // and offset 2047, the last byte of the second buffer, is 4.
    const auto write = [](size_t offset, uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>((offset + i) / 512 + 1);
    };
    std::vector<uint8_t> first(1024), second(1024), third(512);
    UsbTransfer a = in.BeginDataXfer(first.data(), first.size());
    UsbTransfer b = in.BeginDataXfer(second.data(), second.size());
    // 2048 bytes fill both 1024-byte transfers, and all of them must be taken.
    ASSERT_EQ(Pipe(0x81).SendIntoWaiting(2048, write), 2048u);
    // Zero-time waits succeed as soon as the write returns, so the completions ran on the writing
    // thread.
    EXPECT_TRUE(in.WaitForXfer(a, 0));
    EXPECT_TRUE(in.WaitForXfer(b, 0));
    size_t length = 0;
    ASSERT_TRUE(in.FinishDataXfer(a, length));
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1023], 2);
    ASSERT_TRUE(in.FinishDataXfer(b, length));
    EXPECT_EQ(second[1023], 4);

    // While completions are paused, the filled transfer is held by the bus and still reads as
    // pending until resume.
    bus->PauseCompletions();
    UsbTransfer c = in.BeginDataXfer(third.data(), third.size());
    ASSERT_EQ(Pipe(0x81).SendIntoWaiting(512, write), 512u);
    EXPECT_FALSE(in.WaitForXfer(c, 20));
    bus->ResumeCompletions();
    ASSERT_TRUE(in.WaitForXfer(c, 5000));
    ASSERT_TRUE(in.FinishDataXfer(c, length));
    EXPECT_EQ(length, 512u);
}

TEST_F(UsbTransferContract, FinishOfATransferInFlightCancelsItAndReleasesTheBuffer)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> buffer(16, 0xEE);
    UsbTransfer transfer = in.BeginDataXfer(buffer.data(), buffer.size());
    // Starts at 99 to show that a failed finish sets length to 0.
    size_t length = 99;
    // Finishing before any data arrives cancels the read, with OperationAborted and zero bytes.
    EXPECT_FALSE(in.FinishDataXfer(transfer, length));
    EXPECT_EQ(in.GetLastError(), UsbError::OperationAborted);
    EXPECT_EQ(length, 0u);

    // After the cancel, the packet stays queued on the pipe and the buffer keeps its 0xEE
    // sentinel.
    Pipe(0x81).Send(Bytes(4, 0x11));
    EXPECT_EQ(buffer, Bytes(16, 0xEE));
    EXPECT_EQ(Pipe(0x81).GetQueuedPackets(), 1u);

    EXPECT_FALSE(in.FinishDataXfer(transfer, length)) << "a context finishes once";
    // A second finish on the same context is rejected with InvalidParameter.
    EXPECT_EQ(in.GetLastError(), UsbError::InvalidParameter);
}

TEST_F(UsbTransferContract, ContextDestroyedUnfinishedCancelsItsTransfer)
{
    std::vector<uint8_t> buffer(16, 0xEE);
    {
        // Leaving the scope with the transfer unfinished cancels it: the pipe loses its pending
        // transfer, and later data never reaches the buffer.
        UsbTransfer transfer = Endpoint(0x81).BeginDataXfer(buffer.data(), buffer.size());
        ASSERT_EQ(Pipe(0x81).GetPendingHostTransfers(), 1u);
    }
    EXPECT_EQ(Pipe(0x81).GetPendingHostTransfers(), 0u);
    Pipe(0x81).Send(Bytes(4, 0x11));
    EXPECT_EQ(buffer, Bytes(16, 0xEE));
}

TEST_F(UsbTransferContract, AbortEndsThePendingTransfersOfItsEndpointOnly)
{
    UsbEndpoint& in = Endpoint(0x81);
    UsbEndpoint& out = Endpoint(0x01);
    std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(32));
    std::vector<UsbTransfer> reads;
    for (auto& buffer : buffers)
        reads.push_back(in.BeginDataXfer(buffer.data(), buffer.size()));
    std::vector<uint8_t> request(20, 1);
    // An OUT transfer on another endpoint, to show that Abort acts on one endpoint only.
    UsbTransfer write = out.BeginDataXfer(request.data(), request.size());

    // Abort returns only after all four reads have ended. Zero-time waits then succeed, and each
    // finish reports OperationAborted.
    ASSERT_TRUE(in.Abort());
    for (UsbTransfer& read : reads) {
        EXPECT_TRUE(in.WaitForXfer(read, 0)) << "abort returns after every transfer ended";
        size_t length = 0;
        EXPECT_FALSE(in.FinishDataXfer(read, length));
        EXPECT_EQ(in.GetLastError(), UsbError::OperationAborted);
    }
    // The OUT write is untouched: its wait still fails and it is still one pending host transfer
    // on 0x01.
    EXPECT_FALSE(out.WaitForXfer(write, 0));
    EXPECT_EQ(Pipe(0x01).GetPendingHostTransfers(), 1u);

    // The endpoint works on after an abort.
    Pipe(0x81).Send(Bytes(3, 7));
    size_t length = buffers[0].size();
    EXPECT_TRUE(in.XferData(buffers[0].data(), length));
    EXPECT_EQ(length, 3u);
}

TEST_F(UsbTransferContract, XferDataEndedByAnAbortReportsTheAbortNotATimeOut)
{
    UsbEndpoint& in = Endpoint(0x81);
    // A 20 s time-out, so within the test only the abort can end the read.
    in.SetTimeOut(20000);
    auto read = std::async(std::launch::async, [&] {
        std::vector<uint8_t> buffer(16);
        size_t length = buffer.size();
        const bool ok = in.XferData(buffer.data(), length);
        return std::make_pair(ok, in.GetLastError());
    });
    // Waits until the read is posted on the pipe, so the abort hits a read already in progress.
    ASSERT_TRUE(Pipe(0x81).WaitForHostTransfer(5000ms));
    ASSERT_TRUE(in.Abort());
    const auto [ok, error] = read.get();
    EXPECT_FALSE(ok);
    // The abort wins over the time-out: the error is OperationAborted, not Timeout.
    EXPECT_EQ(error, UsbError::OperationAborted);
}

TEST_F(UsbTransferContract, FailedBeginGivesAFailedContextThatNeverSignals)
{
    // The reference to 0x83 is taken under alt 1, where the endpoint is isochronous, and alt 2
    // then deselects it.
    ASSERT_TRUE(device->SetAltSetting(1));
    UsbEndpoint& iso = Endpoint(0x83);
    ASSERT_TRUE(device->SetAltSetting(2)); // the isochronous endpoint is no longer selected

    std::vector<uint8_t> buffer(4096, 0xEE);
    // Begin on the deselected endpoint still returns a context. The context is begun but not
    // submitted, carries GeneralFailure, and a wait on it fails.
    UsbTransfer transfer = iso.BeginDataXfer(buffer.data(), buffer.size());
    EXPECT_TRUE(transfer.IsBegun());
    EXPECT_FALSE(transfer.IsSubmitted());
    EXPECT_EQ(transfer.GetSubmitError(), UsbError::GeneralFailure);
    EXPECT_EQ(iso.GetLastError(), UsbError::GeneralFailure);
    EXPECT_FALSE(iso.WaitForXfer(transfer, 20));
    size_t length = 99;
    // Finishing it reports the submit error again with zero length. The context then reads as no
    // longer begun.
    EXPECT_FALSE(iso.FinishDataXfer(transfer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(iso.GetLastError(), UsbError::GeneralFailure);
    EXPECT_FALSE(transfer.IsBegun());
}

TEST_F(UsbTransferContract, HaltFailsTransfersUntilTheEndpointIsReset)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> buffer(16);
    UsbTransfer pending = in.BeginDataXfer(buffer.data(), buffer.size());
    // Halting the device side fails the pending read with GeneralFailure.
    Pipe(0x81).Halt();
    size_t length = 0;
    EXPECT_FALSE(in.FinishDataXfer(pending, length));
    EXPECT_EQ(in.GetLastError(), UsbError::GeneralFailure);

    // While halted, queued data is not delivered and reads keep failing.
    Pipe(0x81).Send(Bytes(2, 1));
    length = buffer.size();
    EXPECT_FALSE(in.XferData(buffer.data(), length));
    EXPECT_EQ(in.GetLastError(), UsbError::GeneralFailure);

    // Resetting the endpoint clears the halt, and the 2 bytes queued during the halt are then
    // read.
    ASSERT_TRUE(in.Reset());
    length = buffer.size();
    EXPECT_TRUE(in.XferData(buffer.data(), length));
    EXPECT_EQ(length, 2u);
}

TEST_F(UsbTransferContract, IsochronousIntervalsLandAtTheirOffsetsWithoutCompaction)
{
    ASSERT_TRUE(device->SetAltSetting(1));
    UsbEndpoint& iso = Endpoint(0x83);
    ASSERT_EQ(iso.GetType(), UsbEndpointType::Isochronous);
    SimPipe& pipe = Pipe(0x83);

    // An interval with no transfer waiting is counted as dropped, not queued.
    pipe.SendInterval(Bytes(8, 1)); // no transfer waits: lost
    EXPECT_EQ(pipe.GetDroppedSends(), 1u);

    // The buffer holds four 1024-byte intervals, and each interval lands at its own multiple of
    // 1024.
    std::vector<uint8_t> buffer(4 * 1024, 0xEE);
    UsbTransfer transfer = iso.BeginDataXfer(buffer.data(), buffer.size());
    pipe.SendInterval(Bytes(100, 0xA1));
    pipe.SendInterval({});
    pipe.SendInterval(Bytes(1024, 0xB2));
    pipe.SendInterval(Bytes(10, 0xC3));
    ASSERT_TRUE(iso.WaitForXfer(transfer, 5000));
    size_t length = 0;
    ASSERT_TRUE(iso.FinishDataXfer(transfer, length));
    // The length sums the bytes actually received, 1134, although the data spans 3082 bytes of the
    // buffer.
    EXPECT_EQ(length, 100u + 1024u + 10u);

    auto expectRange = [&](size_t from, size_t count, uint8_t value) {
        for (size_t i = from; i < from + count; ++i)
            ASSERT_EQ(buffer[i], value) << "at offset " << i;
    };
    expectRange(0, 100, 0xA1);
    // The unused tail of each interval keeps the 0xEE sentinel, because nothing is moved down to
    // close gaps.
    expectRange(100, 924, 0xEE);
    expectRange(1024, 1024, 0xEE); // the empty interval keeps its place
    expectRange(2048, 1024, 0xB2);
    expectRange(3072, 10, 0xC3);
    expectRange(3082, 1014, 0xEE);
}

TEST_F(UsbTransferContract, UnplugFailsPendingTransfersAndEveryLaterCallFailsFast)
{
    std::mutex mutex;
    std::vector<UsbHotplugEvent> events;
    // Records hotplug events, to check that the unplug produces exactly one Removed event.
    UsbHotplugSubscription subscription = bus->SubscribeHotplug([&](const UsbHotplugEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    });

    UsbEndpoint& in = Endpoint(0x81);
    UsbEndpoint& out = Endpoint(0x01);
    in.SetTimeOut(20000);
    std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(32));
    std::vector<UsbTransfer> reads;
    for (auto& buffer : buffers)
        reads.push_back(in.BeginDataXfer(buffer.data(), buffer.size()));
    std::vector<uint8_t> request(20, 1);
    UsbTransfer write = out.BeginDataXfer(request.data(), request.size());
    // A fourth read blocks inside XferData on another thread, so the unplug must also wake a
    // synchronous caller.
    auto blocked = std::async(std::launch::async, [&] {
        std::vector<uint8_t> buffer(32);
        size_t length = buffer.size();
        return in.XferData(buffer.data(), length);
    });
    // Waits until the three begun reads and the blocked one are all pending on the pipe before
    // unplugging.
    while (Pipe(0x81).GetPendingHostTransfers() < 4)
        std::this_thread::sleep_for(1ms);

    // The unplug fails every pending transfer, in both directions, with DeviceNotConnected and
    // wakes the blocked read.
    bus->Unplug(*port);

    EXPECT_FALSE(blocked.get());
    for (UsbTransfer& read : reads) {
        size_t length = 0;
        EXPECT_FALSE(in.FinishDataXfer(read, length));
        EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
    }
    size_t length = 0;
    EXPECT_FALSE(out.FinishDataXfer(write, length));
    EXPECT_EQ(out.GetLastError(), UsbError::DeviceNotConnected);

    // After removal, new transfers, synchronous reads, aborts, resets and alt setting changes all
    // fail at once with DeviceNotConnected.
    std::vector<uint8_t> buffer(32);
    UsbTransfer late = in.BeginDataXfer(buffer.data(), buffer.size());
    EXPECT_FALSE(late.IsSubmitted());
    EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
    length = buffer.size();
    EXPECT_FALSE(in.XferData(buffer.data(), length));
    EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
    EXPECT_FALSE(in.Abort());
    EXPECT_FALSE(in.Reset());
    EXPECT_FALSE(device->SetAltSetting(1));
    EXPECT_EQ(device->GetLastError(), UsbError::DeviceNotConnected);
    EXPECT_FALSE(device->Reset());
    EXPECT_EQ(device->GetSerialNumber(), L"T0001") << "what was read at open stays readable";

    // The Removed event arrives on the bus's delivery thread, so it is flushed before the events
    // are read.
    bus->FlushNotifications();
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, UsbHotplugEvent::Kind::Removed);
    EXPECT_EQ(events[0].device.identity.serialNumber, L"T0001");
}

TEST_F(UsbTransferContract, CloseCancelsAndWaitsForEveryPendingTransfer)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> first(16, 0xEE), second(16, 0xEE);
    UsbTransfer a = in.BeginDataXfer(first.data(), first.size());
    UsbTransfer b = in.BeginDataXfer(second.data(), second.size());
    // Close cancels both reads and waits for them. Afterwards the pipe has no pending transfers,
    // and later data stays out of the buffers.
    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(Pipe(0x81).GetPendingHostTransfers(), 0u);
    Pipe(0x81).Send(Bytes(4, 1));
    EXPECT_EQ(first, Bytes(16, 0xEE));

    size_t length = 0;
    // Contexts begun before Close still finish, as aborted. A new XferData reports
    // DeviceNotConnected because the port is closed.
    EXPECT_FALSE(in.FinishDataXfer(a, length));
    EXPECT_EQ(in.GetLastError(), UsbError::OperationAborted);
    EXPECT_FALSE(in.FinishDataXfer(b, length));
    length = first.size();
    EXPECT_FALSE(in.XferData(first.data(), length));
    EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
}

TEST_F(UsbTransferContract, ManyTransfersInFlightFromSeveralThreads)
{
    // The streaming shape: threads that each keep transfers in flight on
    // their own endpoint while a device thread feeds them.
    ASSERT_TRUE(device->SetAltSetting(2));
    UsbEndpoint& stream = Endpoint(0x83);
    // 8 slots over 200 rounds make 1600 transfers. Each gets one 100-byte message whose first byte
    // is its sequence number, kept to 8 bits.
    constexpr int kInFlight = 8;
    constexpr int kRounds = 200;
    auto feeder = std::async(std::launch::async, [&] {
        for (int i = 0; i < kInFlight * kRounds; ++i) {
            // Sends only once a host transfer is waiting, so a message is never queued ahead of a
            // read. The loop retries each 5 s wait until one appears.
            while (!Pipe(0x83).WaitForHostTransfer(5000ms)) {
            }
            Pipe(0x83).Send(Bytes(100, static_cast<uint8_t>(i)));
        }
    });
    std::vector<std::vector<uint8_t>> buffers(kInFlight, std::vector<uint8_t>(1024));
    std::vector<UsbTransfer> slots;
    for (auto& buffer : buffers)
        slots.push_back(stream.BeginDataXfer(buffer.data(), buffer.size()));
    int received = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kInFlight; ++i) {
            ASSERT_TRUE(stream.WaitForXfer(slots[i], 10000));
            size_t length = 0;
            ASSERT_TRUE(stream.FinishDataXfer(slots[i], length));
            // Slots are finished in submission order, so the received count, cast to a byte, must
            // match the message's first byte.
            ASSERT_EQ(buffers[i][0], static_cast<uint8_t>(received));
            ++received;
            // The last round finishes without resubmitting, which matches the feeder's exact count
            // of messages.
            if (round + 1 < kRounds)
                slots[i] = stream.BeginDataXfer(buffers[i].data(), buffers[i].size());
        }
    }
    feeder.get();
    EXPECT_EQ(received, kInFlight * kRounds);
}

} // namespace

namespace {

// Every call that ends transfers returns only after they have completed:
// with the bus holding completions back, none of them may return.
TEST(UsbTransferCancelling, CallsThatEndTransfersWaitForTheirCompletion)
{
    struct Case {
        const char* name;
        std::function<void(SimDeviceFixture&, UsbTransfer&)> end;
    };
    // Each case ends the one pending read a different way. The removed-device cases unplug first,
    // so the call itself fails.
    const Case cases[] = {
        {"abort", [](SimDeviceFixture& f, UsbTransfer&) { f.Endpoint(0x81).Abort(); }},
        {"endpoint reset", [](SimDeviceFixture& f, UsbTransfer&) { f.Endpoint(0x81).Reset(); }},
        {"finish", [](SimDeviceFixture& f, UsbTransfer& t) {
             size_t length = 0;
             f.Endpoint(0x81).FinishDataXfer(t, length);
         }},
        {"context destroyed", [](SimDeviceFixture&, UsbTransfer& t) { UsbTransfer dropped = std::move(t); }},
        {"close", [](SimDeviceFixture& f, UsbTransfer&) { f.device->Close(); }},
        {"alternate setting", [](SimDeviceFixture& f, UsbTransfer&) { f.device->SetAltSetting(1); }},
        {"port reset", [](SimDeviceFixture& f, UsbTransfer&) { f.device->Reset(); }},
        // A removed device fails these calls, but its transfers still end
        // first: a caller may reuse the buffers once the call returns.
        {"abort of a removed device", [](SimDeviceFixture& f, UsbTransfer&) {
             f.bus->Unplug(*f.port);
             f.Endpoint(0x81).Abort();
         }},
        {"endpoint reset of a removed device", [](SimDeviceFixture& f, UsbTransfer&) {
             f.bus->Unplug(*f.port);
             f.Endpoint(0x81).Reset();
         }},
        {"alternate setting of a removed device", [](SimDeviceFixture& f, UsbTransfer&) {
             f.bus->Unplug(*f.port);
             f.device->SetAltSetting(1);
         }},
        {"port reset of a removed device", [](SimDeviceFixture& f, UsbTransfer&) {
             f.bus->Unplug(*f.port);
             f.device->Reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDeviceFixture fixture;
        std::vector<uint8_t> buffer(16, 0xEE);
        // Submitted before completions are paused, so the transfer is pending when the ending call
        // runs.
        UsbTransfer transfer = fixture.Endpoint(0x81).BeginDataXfer(buffer.data(), buffer.size());
        fixture.bus->PauseCompletions();
        // Runs on another thread, so the test can see the call still blocked after 50 ms, then
        // resume completions and require it to return.
        auto ended = std::async(std::launch::async, [&] { c.end(fixture, transfer); });
        EXPECT_EQ(ended.wait_for(50ms), std::future_status::timeout) << "returned before the transfer completed";
        fixture.bus->ResumeCompletions();
        // Waits for the call before the fixture and buffer it uses go out of scope.
        ended.get();
    }
}

} // namespace
