#include "sim/GrowingRing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CVynUSB3::Sim;

namespace {

std::vector<int> Contents(GrowingRing<int>& ring)
{
    std::vector<int> values;
    for (size_t i = 0; i < ring.Size(); ++i)
        values.push_back(ring.At(i));
    return values;
}

TEST(SimGrowingRing, KeepsOrderAcrossWrapGrowthAndErase)
{
    GrowingRing<int> ring(4);
    for (int i = 0; i < 3; ++i)
        ring.Push(i);
    ring.Pop();
    ring.Pop(); // the read position is no longer at the start
    for (int i = 3; i < 9; ++i)
        ring.Push(i); // wraps, then grows while wrapped
    EXPECT_EQ(Contents(ring), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ring.Back(), 8);
    ring.Erase(0);
    ring.Erase(3);
    EXPECT_EQ(Contents(ring), (std::vector<int>{3, 4, 5, 7, 8}));
    EXPECT_EQ(ring.Take(), 3);
    EXPECT_EQ(ring.Front(), 4);
    ring.Clear();
    EXPECT_TRUE(ring.Empty());
}

TEST(SimGrowingRing, ASlotKeepsItsStorageForTheNextElement)
{
    GrowingRing<std::vector<char>> ring(2);
    ring.PushSlot().assign(1024, 'a');
    const char* storage = ring.Front().data();
    ring.Pop();
    ring.PushSlot(); // the other slot
    ring.Pop();
    std::vector<char>& reused = ring.PushSlot();
    EXPECT_GE(reused.capacity(), 1024u);
    reused.assign(1000, 'b');
    EXPECT_EQ(reused.data(), storage); // no new storage for the same size or less
}

} // namespace
