// The pairing of two heads' frames by frame id, and the fetches of the
// paired sets: with and without waiting, across an abort and a reset.

#include "acquisition/FrameQueue.h"
#include "acquisition/NotifiableSignal.h"
#include "acquisition/VideoSourceAggregator.h"
#include "imaging/Buffer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace CVynUSB3;
using VynTestSupport::WaitUntil;

struct FakeHead : IVideoSource {
    NotifiableSignal processed;
    NotifiableSignal raw;
};

class Aggregation : public ::testing::Test {
protected:
    Aggregation()
        : aggregator(std::vector<VideoSourceAggregator::Source>{{&heads[0], &heads[0].processed, &heads[0].raw},
                                                                {&heads[1], &heads[1].processed, &heads[1].raw}},
                     rawStore, processedStore)
    {
    }

    // A raw frame of head `head` with that id (and widened id, by default
    // the same), told apart by its tag (the partial counter), as the
    // collector delivers it.
    BufferPtr Deliver(size_t head, uint8_t id, uint32_t tag, std::optional<uint32_t> sequence = std::nullopt)
    {
        BufferSharedPtr frame = frames.GetFreeBuffer();
        frame->Begin(id, tag);
        if (sequence)
            frame->SetFrameSequence(*sequence);
        const BufferPtr handle(frame);
        heads[head].raw.Notify(&heads[head], handle);
        return handle;
    }

    static std::vector<uint32_t> TagsOf(const Array<BufferPtr>& set)
    {
        std::vector<uint32_t> tags;
        for (const BufferPtr& frame : set)
            tags.push_back(frame.GetPartialCounter());
        return tags;
    }

    FrameQueue frames{L"frames"};
    FakeHead heads[2];
    FrameSyncStore rawStore;
    FrameSyncStore processedStore;
    VideoSourceAggregator aggregator;
};

struct Arrival {
    size_t head;
    uint8_t id;
    uint32_t tag;
};

struct PairingCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<uint32_t> set; // tags of the last set, head 0 first; empty: none
    size_t keptByHead0;
    size_t keptByHead1;
};

// The set completes with the arriving head's newest frame and the other
// head's oldest frame of that id; those and all older frames leave.
TEST_F(Aggregation, PairsFramesOfOneIdAndDropsWhatIsOlder)
{
    const std::vector<PairingCase> cases{
        {"head 1 one frame behind", {{0, 10, 1}, {0, 11, 2}, {1, 10, 3}}, {1, 3}, 1, 0},
        {"head 0 behind", {{1, 10, 1}, {1, 11, 2}, {0, 10, 3}}, {3, 1}, 0, 1},
        {"head 1 lags by 6: its match was dropped",
         {{0, 10, 1}, {0, 11, 2}, {0, 12, 3}, {0, 13, 4}, {0, 14, 5}, {0, 15, 6}, {1, 10, 7}},
         {},
         5,
         1},
        {"head 1 lags by 4: still paired",
         {{0, 10, 1}, {0, 11, 2}, {0, 12, 3}, {0, 13, 4}, {0, 14, 5}, {1, 10, 7}},
         {1, 7},
         4,
         0},
        {"version-0 ids: newest of the arriving head, oldest of the other",
         {{0, 0, 1}, {0, 0, 2}, {1, 0, 3}, {1, 0, 4}},
         {2, 4},
         0,
         0},
        {"an id that wrapped around is another id", {{0, 0, 1}, {1, 0, 2}, {0, 255, 3}, {1, 0, 4}}, {1, 2}, 1, 1},
    };
    for (const PairingCase& c : cases) {
        SCOPED_TRACE(c.name);
        aggregator.Reset();
        for (const Arrival& arrival : c.arrivals)
            Deliver(arrival.head, arrival.id, arrival.tag);
        EXPECT_EQ(TagsOf(aggregator.FetchRawFrames(0)), c.set);
        EXPECT_EQ(rawStore.GetFrameCount(&heads[0]), c.keptByHead0);
        EXPECT_EQ(rawStore.GetFrameCount(&heads[1]), c.keptByHead1);
        EXPECT_EQ(aggregator.FetchFrames(0).Count(), 0u); // the processed slot saw nothing
    }
}

// Frames 256 apart carry one 8-bit id: the ids as frame assembly widened
// them tell them apart, so a head whose conversion fell far behind is not
// paired with the other head's newer frames.
TEST_F(Aggregation, FramesOfOneIdButAWrapApartDoNotPair)
{
    Deliver(0, 5, 1);
    const BufferPtr late = Deliver(1, 5, 2, 5 + 256);
    EXPECT_EQ(aggregator.FetchRawFrames(0).Count(), 0u);
    Deliver(0, 5, 3, 5 + 256);
    EXPECT_EQ(TagsOf(aggregator.FetchRawFrames(0)), (std::vector<uint32_t>{3, 2}));
}

TEST_F(Aggregation, AFrameOfAnotherSourceIsNotStored)
{
    FakeHead stranger;
    FrameSyncStore store;
    store.Init({&heads[0], &heads[1], &heads[0]});
    BufferSharedPtr frame = frames.GetFreeBuffer();
    EXPECT_FALSE(store.Store(&stranger, BufferPtr(frame)));
    EXPECT_TRUE(store.Store(&heads[1], BufferPtr(frame)));
    EXPECT_FALSE(store.HasCompleteSet());
    EXPECT_EQ(store.GetFrameCount(&heads[1]), 1u);
}

// Without waiting: the last set, again and again, until the next replaces it.
TEST_F(Aggregation, FetchWithoutWaitingReturnsTheLastSet)
{
    EXPECT_EQ(aggregator.FetchRawFrames(0).Count(), 0u);
    Deliver(0, 1, 1);
    Deliver(1, 1, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(TagsOf(aggregator.FetchRawFrames(0)), (std::vector<uint32_t>{1, 2}));
    Deliver(1, 2, 3);
    Deliver(0, 2, 4);
    EXPECT_EQ(TagsOf(aggregator.FetchRawFrames(0)), (std::vector<uint32_t>{4, 3}));
}

// One completed set wakes every waiting fetch, and all return that set.
TEST_F(Aggregation, OneSetWakesEveryWaitingFetch)
{
    std::vector<uint32_t> got[2];
    std::thread fetchers[2];
    for (int i = 0; i < 2; ++i)
        fetchers[i] = std::thread([this, &got, i] { got[i] = TagsOf(aggregator.FetchRawFrames(60000)); });
    ASSERT_TRUE(WaitUntil([&] { return aggregator.GetRawSlot().GetWaiterCount() == 2; }, std::chrono::seconds(10)));
    Deliver(0, 7, 1);
    Deliver(1, 7, 2);
    for (std::thread& fetcher : fetchers)
        fetcher.join();
    EXPECT_EQ(got[0], (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(got[1], (std::vector<uint32_t>{1, 2}));
}

TEST_F(Aggregation, AWaitThatTimesOutReturnsNothing)
{
    Deliver(0, 1, 1);
    Deliver(1, 1, 2);
    EXPECT_EQ(aggregator.FetchRawFrames(1).Count(), 0u); // a set from before the wait does not count
}

// An abort releases the waiting fetch; every fetch is empty until the next
// reset, which also forgets the frames and the set.
TEST_F(Aggregation, AbortReleasesWaitersUntilTheNextReset)
{
    Deliver(0, 3, 1);
    Deliver(1, 3, 2);
    size_t got = 99;
    std::thread fetcher([&] { got = aggregator.FetchFrames(60000).Count(); });
    ASSERT_TRUE(
        WaitUntil([&] { return aggregator.GetProcessedSlot().GetWaiterCount() == 1; }, std::chrono::seconds(10)));
    aggregator.AbortWaits();
    fetcher.join();
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(aggregator.FetchRawFrames(0).Count(), 0u);
    EXPECT_EQ(aggregator.FetchRawFrames(60000).Count(), 0u); // at once
    aggregator.Reset();
    EXPECT_EQ(aggregator.FetchRawFrames(0).Count(), 0u);
    EXPECT_EQ(rawStore.GetFrameCount(&heads[0]), 0u);
    Deliver(0, 4, 3);
    Deliver(1, 4, 4);
    EXPECT_EQ(TagsOf(aggregator.FetchRawFrames(0)), (std::vector<uint32_t>{3, 4}));
}

// A fetch waiting when acquisition stops returns empty, even when the next
// start and its first set come before it looks.
TEST_F(Aggregation, AFetchWaitingAcrossAStopAndAStartReturnsEmpty)
{
    size_t got = 99;
    std::thread fetcher([&] { got = aggregator.FetchRawFrames(60000).Count(); });
    ASSERT_TRUE(WaitUntil([&] { return aggregator.GetRawSlot().GetWaiterCount() == 1; }, std::chrono::seconds(10)));
    aggregator.AbortWaits();
    aggregator.Reset();
    Deliver(0, 5, 1);
    Deliver(1, 5, 2);
    fetcher.join();
    EXPECT_EQ(got, 0u);
}

// Gone, the aggregator is no longer notified: the heads may deliver on.
TEST(AggregatorLifetime, DestructionLeavesTheHeadsSignals)
{
    FakeHead heads[2];
    FrameSyncStore rawStore;
    FrameSyncStore processedStore;
    std::optional<VideoSourceAggregator> aggregator;
    aggregator.emplace(std::vector<VideoSourceAggregator::Source>{{&heads[0], &heads[0].processed, &heads[0].raw},
                                                                  {&heads[1], &heads[1].processed, &heads[1].raw}},
                       rawStore, processedStore);
    aggregator.reset();
    FrameQueue frames(L"frames");
    const BufferPtr frame(frames.GetFreeBuffer());
    heads[0].raw.Notify(&heads[0], frame);
    heads[1].processed.Notify(&heads[1], frame);
    EXPECT_EQ(rawStore.GetFrameCount(&heads[0]), 0u);
    EXPECT_EQ(processedStore.GetFrameCount(&heads[1]), 0u);
}

} // namespace
