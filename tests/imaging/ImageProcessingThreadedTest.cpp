/*
 * Tests the thread pool that converts a raw frame into a processed one by splitting it into line
 * ranges. The checks cover worker-count and line-split arithmetic, agreement with one whole-frame
 * ConvertImage call, copying of chunk data and flush fields, and how errors from a part or from
 * starting a worker reach the caller. RecordingPool derives from MultithreadProcessing: it
 * overrides ProcessPart to record the part index and thread and to throw on one chosen part, and
 * it overrides StartWorker to throw on a chosen start. Tests call Start, then Process, then Stop;
 * one case converts without Start.
 */
#include "core/Exception.h"
#include "imaging/Buffer.h"
#include "imaging/ChunkData.h"
#include "imaging/ImageProcessing.h"
#include "imaging/PixelConversion.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

ImageDescriptor Describe(uint64_t width, uint64_t height, ColorCoding coding, ImageFormat format = ImageFormat::Raw)
{
    ImageDescriptor descriptor;
    descriptor.Init(width, height, coding, format);
    return descriptor;
}

std::string CurrentThreadName()
{
    // Linux limits thread names to 15 characters plus the terminator, so 16 bytes is enough.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Records which thread ran each part; part `failing` raises.
class RecordingPool : public MultithreadProcessing {
public:
    // The default value for failing matches no part index, so no part throws.
    RecordingPool(uint64_t workers, uint64_t failing = UINT64_MAX)
        : MultithreadProcessing(L"TestPool", workers), failing_(failing)
    {
    }
    // Stops the workers in this destructor, so they cannot call ProcessPart while mutex_ and runs_
    // are destroyed before the base class.
    ~RecordingPool() override { Stop(); }

    struct Run {
        uint64_t part;
        std::string thread;
        pthread_t id;
    };
    std::vector<Run> TakeRuns()
    {
        std::lock_guard lock(mutex_);
        std::vector<Run> runs = std::move(runs_);
        // Parts finish on any thread in any order, so the runs are sorted by part to make them
        // comparable.
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.part < b.part; });
        return runs;
    }
    // The StartWorker call (0, 1, ...) that fails; none by default.
    uint64_t failingStart = UINT64_MAX;

protected:
    void ProcessPart(uint64_t index) override
    {
        {
            std::lock_guard lock(mutex_);
            // Workers record their runs at the same time, so each push happens under the lock.
            runs_.push_back({index, CurrentThreadName(), pthread_self()});
        }
        if (index == failing_)
            throw InvalidOperationException(L"Part failed.");
    }
    void StartWorker(Thread& worker) override
    {
        // starts_ keeps counting across Start calls and is never reset. With failingStart 3, the
        // fourth StartWorker call throws.
        if (starts_++ == failingStart)
            throw Exception(L"Error creating thread.");
        worker.Start();
    }

private:
    uint64_t failing_;
    uint64_t starts_ = 0;
    std::mutex mutex_;
    std::vector<Run> runs_;
};

TEST(ImageProcessing, WorkerCountAndLineSplit)
{
    // Pairs of core count and expected worker count, e.g. 8 cores give 5 workers.
    const std::pair<uint64_t, uint64_t> counts[] = {{1, 1}, {4, 1}, {5, 2}, {8, 5}, {11, 8}, {64, 8}};
    for (const auto& [cores, workers] : counts)
        EXPECT_EQ(ImageProcessing::WorkerCountForCores(cores), workers) << cores << " cores";

    using Lines = ImageProcessing::Lines;
    EXPECT_EQ(ImageProcessing::PartLines(1024, 1, 0), (Lines{0, 1024}));
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(ImageProcessing::PartLines(1024, 5, i), (Lines{204 * i, 204}));
    // The last part takes the remainder: 1024 − 816 = 208 lines.
    EXPECT_EQ(ImageProcessing::PartLines(1024, 5, 4), (Lines{816, 208}));
    for (uint64_t i = 0; i < 7; ++i)
        EXPECT_EQ(ImageProcessing::PartLines(5, 8, i).Count, 0u);
    EXPECT_EQ(ImageProcessing::PartLines(5, 8, 7), (Lines{0, 5}));

    // A small frame is worth fewer parts than the pool has workers.
    const struct {
        uint64_t height, workers, parts;
    } worth[] = {{480, 5, 1}, {1535, 5, 2}, {511, 5, 1}, {0, 5, 1}, {1024, 2, 2}, {4096, 8, 8}, {1024, 1, 1}};
    for (const auto& w : worth)
        EXPECT_EQ(ImageProcessing::PartsForLines(w.height, w.workers), w.parts) << w.height << " lines";
}

// Every worker's slice lands where a single conversion of the whole frame
// puts it, mirrored and turned as the raw frame asks.
TEST(ImageProcessing, ConvertsTheWholeFrameAsOneConversionWould)
{
    const struct {
        uint64_t workers;
        uint64_t width, height;
        bool started;
    } cases[] = {{5, 24, 2600, true}, {5, 16, 1100, true}, {8, 7, 5, true}, {1, 16, 9, true}, {3, 16, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.height) + " lines" +
                     (c.started ? "" : ", not started"));
        Buffer raw(Describe(c.width, c.height, ColorCoding::Mono8));
        for (uint64_t i = 0; i < raw.GetPayloadSize(); ++i)
            raw.GetPayload()[i] = static_cast<uint8_t>(i * 7 + i / c.width);
        raw.SetFlipMode(FlipMode::Vertical);
        raw.SetRotateMode(RotateMode::R90);
        ImageDescriptor layout = raw.GetDescriptor();
        layout.AutoBitmapColorCoding = false;
        layout.BitmapColorCoding = ColorCoding::BGR24;
        // With R90, the output layout is the raw layout rotated and converted to BGR24.
        const ImageDescriptor output = Bitmap::GetOutputDescriptor(layout, RotateMode::R90, ImageFormat::Bitmap);

        std::vector<uint8_t> expected(output.BodySize);
        ConvertImage({raw.GetPayload(), raw.GetPayloadSize(), raw.GetDescriptor()},
                     {expected.data(), expected.size(), output}, 0, c.height, FlipMode::Vertical, RotateMode::R90);

        ImageProcessing pool(L"VynImgProc_0", c.workers);
        if (c.started)
            pool.Start();
        Buffer processed(output);
        // Any area that no part writes would keep this filler and fail the comparison.
        std::fill(processed.GetPayload(), processed.GetPayload() + processed.GetPayloadSize(), 0xCD);
        pool.Process(raw, processed);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), processed.GetPayload()));
    }
}

TEST(ImageProcessing, CopiesTheChunkPartIntoTheProcessedFramesOwnAndTheFlushFields)
{
    const Array<uint8_t> chunkHeader =
        ChunkData::Header(ChunkDataFieldMask(ChunkDataField::FrameNumber) |
                              ChunkDataFieldMask(ChunkDataField::FrameTimeStamp),
                          0, 0)
            .ToBytes();
    const ImageDescriptor descriptor = Describe(16, 8, ColorCoding::Mono8);
    Buffer raw(descriptor, Array<uint8_t>{}, 4, chunkHeader);
    raw.Begin(0x21, 3);
    // The count in the chunk header marks these three bytes as incomplete; they are copied as they
    // are all the same.
    raw.GetChunkPart().Append("\x2A\x00\x10", 3); // not yet complete: the count says so
    raw.SetFlushed(true);
    raw.SetPartialCounter(7);
    raw.SetFlushedFrameNumber(9);

    ImageDescriptor layout = descriptor;
    layout.AutoBitmapColorCoding = false;
    layout.BitmapColorCoding = ColorCoding::Mono8;
    const ImageDescriptor output = Bitmap::GetOutputDescriptor(layout, RotateMode::None, ImageFormat::Bitmap);
    Buffer processed(output, Array<uint8_t>{}, 4, chunkHeader);
    const uint8_t* ownChunkPart = processed.GetChunkPart().GetBase();

    ImageProcessing pool(L"VynImgProc_0", 3);
    pool.Start();
    pool.Process(raw, processed);
    // The processed frame keeps its own chunk storage; the bytes are copied into it rather than
    // the storage being taken over.
    EXPECT_EQ(processed.GetChunkPart().GetBase(), ownChunkPart);
    EXPECT_EQ(processed.GetChunkPart().GetBytesWritten(), 3u);
    // The whole raw chunk part, up to its size, must match the processed frame's copy.
    EXPECT_TRUE(std::equal(raw.GetChunkPart().GetBase(), raw.GetChunkPart().GetBase() + raw.GetChunkPart().GetSize(),
                           processed.GetChunkPart().GetBase()));
    EXPECT_TRUE(processed.GetFlushed());
    EXPECT_EQ(processed.GetPartialCounter(), 7u);
    EXPECT_EQ(processed.GetFlushedFrameNumber(), 9u);
    EXPECT_EQ(processed.GetFrameId(), 0u); // identity and layout stay the processed frame's
    EXPECT_EQ(processed.GetDescriptor(), output);
}

// A part's error reaches Process once every part has ended, and the pool
// stays usable: each part released its completion.
TEST(ImageProcessing, APartsErrorReachesTheCallerAndThePoolGoesOn)
{
    // Four workers, and part 2 throws.
    RecordingPool pool(4, 2);
    pool.Start();
    Buffer raw(Describe(4, 4, ColorCoding::Mono8));
    raw.SetFlushed(true);
    Buffer processed(Describe(4, 4, ColorCoding::Mono8));
    // Three rounds in a row show that a failed Process leaves the pool able to run again.
    for (int round = 0; round < 3; ++round) {
        try {
            pool.Process(raw, processed);
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Part failed.");
        }
        // All four parts ran, even though one of them threw.
        EXPECT_EQ(pool.TakeRuns().size(), 4u);
        EXPECT_FALSE(processed.GetFlushed()); // nothing copied from a failed conversion
    }

    // A real conversion error: a destination coding nothing converts into.
    ImageProcessing converting(L"VynImgProc_1", 3);
    converting.Start();
    Buffer mono(Describe(4, 6, ColorCoding::Mono8));
    Buffer wrong(Describe(4, 6, ColorCoding::YUV422));
    // YUV422 as the destination coding makes the real conversion throw.
    EXPECT_THROW(converting.Process(mono, wrong), Exception);
}

TEST(ImageProcessing, NamedWorkersTakeEveryPartAgainAfterARestart)
{
    RecordingPool pool(3);
    Buffer raw(Describe(4, 4, ColorCoding::Mono8));
    Buffer processed(Describe(4, 4, ColorCoding::Mono8));
    for (int run = 0; run < 2; ++run) {
        pool.Start();
        // Start names each worker with the pool name and its index.
        EXPECT_EQ(VynTestSupport::ThreadsNamedLike("TestPool_"), 3u);
        pool.Process(raw, processed);
        pool.Process(raw, processed);
        const std::vector<RecordingPool::Run> runs = pool.TakeRuns();
        ASSERT_EQ(runs.size(), 6u);
        std::set<std::string> names;
        std::set<pthread_t> ids;
        for (size_t i = 0; i < runs.size(); ++i) {
            // After two Process calls and sorting, each part index appears exactly twice: 0, 0, 1,
            // 1, 2, 2.
            EXPECT_EQ(runs[i].part, i / 2);
            names.insert(runs[i].thread);
            ids.insert(runs[i].id);
        }
        EXPECT_EQ(names, (std::set<std::string>{"TestPool_0", "TestPool_1", "TestPool_2"}));
        EXPECT_EQ(ids.size(), 3u); // one thread per part
        pool.Stop();
        // Stop ends every worker thread, so none with the name remains.
        EXPECT_EQ(VynTestSupport::ThreadsNamedLike("TestPool_"), 0u);
        EXPECT_EQ(pool.GetRunningWorkerCount(), 0u);
    }
}

TEST(ImageProcessing, AStartThatFailsPartwayStopsTheWorkersItStarted)
{
    RecordingPool pool(5);
    // Starts 0, 1 and 2 succeed and start 3 throws, so Start must stop those three workers before
    // the error reaches the caller.
    pool.failingStart = 3;
    EXPECT_THROW(pool.Start(), Exception);
    EXPECT_EQ(VynTestSupport::ThreadsNamedLike("TestPool_"), 0u);
    EXPECT_EQ(pool.GetRunningWorkerCount(), 0u);

    pool.failingStart = UINT64_MAX;
    // With no start set to fail, the pool starts all five workers, and each part runs once.
    pool.Start();
    Buffer raw(Describe(4, 4, ColorCoding::Mono8));
    Buffer processed(Describe(4, 4, ColorCoding::Mono8));
    pool.Process(raw, processed);
    EXPECT_EQ(pool.TakeRuns().size(), 5u);
}

TEST(ImageProcessing, RefusesAPoolWithoutWorkers)
{
    // Zero workers is refused both in the constructor and by SetWorkerCount, and the refused
    // change leaves the count as it was.
    EXPECT_THROW(ImageProcessing(L"VynImgProc_0", 0), ArgumentOutOfRangeException);
    ImageProcessing pool(L"VynImgProc_0", 2);
    EXPECT_THROW(pool.SetWorkerCount(0), ArgumentOutOfRangeException);
    EXPECT_EQ(pool.GetWorkerCount(), 2u);
}

} // namespace
