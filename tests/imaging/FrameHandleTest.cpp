/*
 * Exercises the frame handles. For BufferSharedPtr it covers reference counting and how a
 * BufferTracker hands the last reference back to a pool. For BufferPtr it covers copy sharing,
 * answers when empty, per-copy chunk caches and export size checks, and it covers the Bitmap
 * object's own copy. LiveFrame counts live instances so a test can see when a frame is destroyed.
 * KeepingPool accepts returned frames up to a set room. RawFrame builds a small untracked frame
 * with known pixels, chunk bytes and counter.
 */
#include "core/Exception.h"
#include "core/SharedPtr.h"
#include "imaging/Buffer.h"
#include "imaging/BufferExport.h"
#include "imaging/BufferPtr.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/BufferTracker.h"
#include "imaging/EmptyFrameHandles.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, ImageFormat::Raw);
    return descriptor;
}

// A frame that counts the instances alive, so a test sees which are destroyed.
class LiveFrame : public Buffer {
public:
    // An 8 x 2 Mono 8 frame, so its payload is 16 bytes.
    LiveFrame() : Buffer(Describe(8, 2, ColorCoding::Mono8)) { ++alive; }
    ~LiveFrame() override { --alive; }
    // Shared by every LiveFrame; each test case resets it to 0 before counting.
    static inline int alive = 0;
};

// A pool that keeps returned frames while it has room.
class KeepingPool : public IBufferPool {
public:
    explicit KeepingPool(size_t room) : room_(room) {}
    // Answering false leaves the frame to be destroyed, as the full-pool case below expects.
    bool ReturnBuffer(const BufferSharedPtr& frame) noexcept override
    {
        if (kept.size() >= room_)
            return false;
        kept.push_back(frame);
        return true;
    }
    std::vector<BufferSharedPtr> kept;

private:
    size_t room_;
};

// A raw 12 x 6 Mono 8 frame with a full image and an 8-byte chunk part.
BufferSharedPtr RawFrame()
{
    const uint8_t chunkBytes[4] = {'C', 'H', 0, 0};
    auto* frame = new Buffer(Describe(12, 6, ColorCoding::Mono8), Array<uint8_t>(), 8, Array<uint8_t>{});
    std::vector<uint8_t> pixels(frame->GetPayloadSize());
    // Pixel i holds i * 7 modulo 256, so pixel 1 reads 7.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    frame->Append(pixels.data(), pixels.size());
    frame->GetChunkPart().Append(chunkBytes, sizeof chunkBytes);
    // The 4 written chunk bytes are followed by 4 zero bytes, filling the 8-byte chunk part the
    // tests read.
    frame->GetChunkPart().FillRemaining(0);
    frame->SetPartialCounter(5);
    // With an empty tracker there is no pool, so the last release destroys the frame.
    return BufferSharedPtr(frame, SharedPtr<BufferTracker>());
}

using VynTestSupport::MessageOf;

} // namespace

TEST(BufferSharedPtr, TheLastHolderReturnsTheFrameToAnAttachedPoolWithRoomAndOtherwiseDestroysIt)
{
    struct Case {
        const char* name;
        size_t room;
        bool tracked;
        bool detached;
        bool kept;
    };
    // Only a tracked, attached pool with room keeps the frame. A full pool, a detached tracker or
    // no tracker at all leaves the last release to destroy it.
    const Case cases[] = {
        {"pool with room", 1, true, false, true},
        {"full pool", 0, true, false, false},
        {"detached pool", 1, true, true, false},
        {"no pool", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeepingPool pool(c.room);
        SharedPtr<BufferTracker> tracker;
        if (c.tracked)
            tracker = MakeShared<BufferTracker>(&pool);
        LiveFrame::alive = 0;
        {
            BufferSharedPtr first(new LiveFrame, tracker);
            BufferSharedPtr second = first;
            EXPECT_EQ(second, first);
            EXPECT_EQ(first.UseCount(), 2u);
            if (c.detached)
                tracker->Detach();
            // Release drops only first's reference, leaving second as the sole holder.
            first.Release();
            // Not the last holder: nothing happens to the frame.
            EXPECT_TRUE(pool.kept.empty());
            EXPECT_EQ(LiveFrame::alive, 1);
            EXPECT_EQ(second->GetPayloadSize(), 16u);
        }
        EXPECT_EQ(pool.kept.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(LiveFrame::alive, c.kept ? 1 : 0);
        if (c.kept) {
            // The pool's copy counts from 1 again, and its release returns it once more.
            EXPECT_EQ(pool.kept[0].UseCount(), 1u);
            // Detached before clearing, so releasing the pool's copy destroys the frame instead of
            // returning it to the pool again.
            tracker->Detach();
            pool.kept.clear();
            EXPECT_EQ(LiveFrame::alive, 0);
        }
    }
}

TEST(BufferSharedPtr, TheTrackerLivesWhileAFrameStillReferencesIt)
{
    KeepingPool pool(0);
    BufferSharedPtr frame;
    {
        SharedPtr<BufferTracker> tracker = MakeShared<BufferTracker>(&pool);
        frame = BufferSharedPtr(new LiveFrame, tracker);
        // One reference is held here and one by the frame.
        EXPECT_EQ(tracker.UseCount(), 2u);
    }
    // Once the local tracker handle is gone, the frame's reference alone keeps the tracker alive.
    EXPECT_EQ(frame.GetTracker().UseCount(), 1u);
    // A pool with no room refuses the frame, so Release destroys it.
    frame.Release();
    // The tracker reference stays until reassignment or destruction.
    EXPECT_TRUE(frame.GetTracker());
    frame = BufferSharedPtr();
    EXPECT_FALSE(frame.GetTracker());
}

TEST(BufferPtr, CopiesShareTheFrameAndOutliveTheOriginal)
{
    BufferPtr copy;
    {
        const BufferPtr original(RawFrame());
        copy = original;
        EXPECT_EQ(copy, original);
        // Copies of a BufferPtr share one frame, so both see the same pixel bytes.
        EXPECT_EQ(copy.Data(), original.Data());
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.GetWidth(), 12u);
    EXPECT_EQ(copy.GetPartialCounter(), 5u);
    EXPECT_EQ(copy.Body()[1], 7);
}

TEST(BufferPtr, AnEmptyHandleAnswersItsGeometryWithZeroAndRaisesNullBufferForTheRest)
{
    const BufferPtr empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.Stride(), 0u);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.BodySize(), 0u);
    EXPECT_EQ(empty.HeaderSize(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.End(), nullptr);

    uint8_t destination[16];
    // Anything that needs the frame itself raises Null buffer, while the geometry queries above
    // answer zero.
    const std::function<void()> refused[] = {
        [&] { empty.GetPartialCounter(); },    [&] { empty.GetColorCoding(); },
        [&] { empty.Raw(); },                  [&] { empty.GetFrameId(); },
        [&] { empty.GetFlushed(); },           [&] { empty.GetRawChunkDataPtr(); },
        [&] { empty.GetRawChunkData(); },      [&] { empty.GetChunkData(); },
        [&] { empty.ArraySize(); },            [&] { empty.ToArray(destination, 16); },
        [&] { empty.CopyTo(); },               [&] { empty.BitmapSize(); },
        [&] { empty.ToTiff(destination, 16); }, [&] { empty.ToBitmapObject(); },
    };
    for (const auto& action : refused)
        EXPECT_EQ(MessageOf(action), L"Null buffer.");
}

TEST(BufferPtr, ToArrayNeedsTheArraySizeAndNamesItWhenShort)
{
    const BufferPtr frame(RawFrame());
    // 12 * 6 Mono 8 pixels with no row padding: 72 bytes.
    ASSERT_EQ(frame.ArraySize(), 72u);
    std::vector<uint8_t> destination(72, 0xEE);
    EXPECT_EQ(MessageOf([&] { frame.ToArray(destination.data(), 71); }),
              L"Destination size insufficient: should be at least 72 bytes.");
    // A refused copy leaves the destination untouched.
    EXPECT_EQ(destination[0], 0xEE);
    frame.ToArray(destination.data(), destination.size());
    EXPECT_EQ(std::vector<uint8_t>(frame.Body(), frame.End()), destination);
}

TEST(BufferPtr, ChunkBytesAreCopiedOnceAndEachCopyOfTheHandleKeepsItsOwn)
{
    const BufferPtr frame(RawFrame());
    const Array<uint8_t>& raw = frame.GetRawChunkData();
    // The same reference comes back each time, because each handle copies the chunk bytes only
    // once.
    EXPECT_EQ(&frame.GetRawChunkData(), &raw);
    ASSERT_EQ(raw.Count(), 8u);
    EXPECT_EQ(raw[0], 'C');
    EXPECT_EQ(&frame.GetChunkData(), &frame.GetChunkData());

    const BufferPtr copy = frame;
    // A copied handle builds its own copy of the chunk bytes, equal in content.
    EXPECT_NE(&copy.GetRawChunkData(), &raw);
    EXPECT_EQ(copy.GetRawChunkData(), raw);
}

TEST(BufferPtr, FileExportsMatchTheFramesOwnExportsAndRefuseShortDestinations)
{
    const BufferPtr handle(RawFrame());
    const Buffer& frame = *handle.GetSharedPtr();
    // The frame's own BMP export, with header, is the reference for every handle export below.
    const Array<uint8_t> expected = ToBitmapArray(frame, true);
    ASSERT_EQ(handle.BitmapSize(), expected.Count());

    std::vector<uint8_t> bmp(handle.BitmapSize());
    handle.ToBitmap(bmp.data(), bmp.size());
    EXPECT_EQ(bmp, std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(handle.ToBitmapArray(), expected);

    std::vector<uint8_t> rows(handle.BitmapDataSize());
    handle.ToBitmapData(rows.data(), rows.size());
    // The bitmap data holds the pixel rows alone, so it matches the tail of the full BMP.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.end() - rows.size()));

    std::vector<uint8_t> tiff(handle.TiffSize());
    handle.ToTiff(tiff.data(), tiff.size());
    EXPECT_EQ(tiff[0], 'I');

    const std::function<void()> shortOnes[] = {
        [&] { handle.ToBitmap(bmp.data(), bmp.size() - 1); },
        [&] { handle.ToBitmapData(rows.data(), rows.size() - 1); },
        [&] { handle.ToTiff(tiff.data(), tiff.size() - 1); },
    };
    for (const auto& action : shortOnes)
        EXPECT_EQ(MessageOf(action), L"Destination size insufficient.");
}

TEST(Bitmap, HoldsItsOwnCopyOfTheFrameInBmpLayoutWithoutChunkData)
{
    const BufferPtr handle(RawFrame());
    const Bitmap bitmap = handle.ToBitmapObject();
    const Array<uint8_t> expected = handle.ToBitmapArray();
    const Buffer& copy = bitmap.GetFrame();
    EXPECT_EQ(copy.GetDescriptor().Format, ImageFormat::Bitmap);
    EXPECT_EQ(copy.GetChunkPart().GetSize(), 0u);
    EXPECT_EQ(copy.ToArray(true), expected);

    const Bitmap second = bitmap;
    // Copying a Bitmap copies the frame, not just the handle.
    EXPECT_NE(second.GetFrame().GetBase(), copy.GetBase());
    EXPECT_EQ(second.GetFrame().ToArray(true), expected);
}

TEST(EmptyFrameHandles, StandForAnAbsentFrameWhileTheLibraryIsLoaded)
{
    EXPECT_FALSE(EmptyBufferPtr());
    EXPECT_FALSE(EmptyBufferSharedPtr());
    EXPECT_EQ(EmptyBufferPtr().GetWidth(), 0u);
}
