// The ring that carries completed transfers from the transfer threads to the
// collector: buffers handed over without waking the taker still reach it.

#include "device/BufferRing.h"
#include "device/TransferBuffer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace CVynUSB3;
using namespace std::chrono_literals;

using VynTestSupport::WaitUntil;

TEST(BufferRing, QuietHandOversReachASleepingTakerOnceAnnouncedOrWhenTheRingIsFull)
{
    constexpr uint32_t kTakerWaitMs = 600000; // a taker that is not woken sleeps past the test
    auto ring = std::make_shared<BufferRing>(2);
    std::atomic<int> taken{0};
    std::thread taker([&] {
        while (ring->Take(kTakerWaitMs))
            taken.fetch_add(1);
    });
    // Ends a put that waits for room the taker never makes.
    std::atomic<bool> stop{false};
    std::thread watchdog([&] {
        WaitUntil([&] { return stop.load(); }, 20s);
        stop.store(true);
    });
    auto buffer = [&] { return std::make_unique<TransferBuffer>(TransferBuffer::kPacketBytes, ring, 0); };

    TransferBufferPtr quiet = buffer();
    ASSERT_TRUE(ring->PutWaiting(quiet, stop, 10, false));
    ring->Announce();
    EXPECT_TRUE(WaitUntil([&] { return taken.load() == 1; }, 10s)) << "an announced buffer waits unseen";

    // More quiet hand-overs than the ring holds: the one that finds it full
    // wakes the taker, which makes room.
    for (int i = 0; i < 3; ++i) {
        TransferBufferPtr next = buffer();
        EXPECT_TRUE(ring->PutWaiting(next, stop, 10, false)) << "hand-over " << i << " found no room";
    }
    EXPECT_FALSE(stop.load());
    ring->Announce();
    EXPECT_TRUE(WaitUntil([&] { return taken.load() == 4; }, 10s));

    stop.store(true);
    ring->Abort();
    taker.join();
    watchdog.join();
}

} // namespace
