/*
 * Implements a video source: it owns the raw and processed frame queues, the FIFOs, the conversion
 * pool, the painter, the frame assembler and the live threads, and wires them together in its
 * constructor. Start sizes the frame pools from the camera's current format, starts the threads
 * and only then opens packet input; Stop ends the threads before the assembler. Settings are
 * written under the device lock, and those that shape buffers or the display are refused while
 * acquisition runs. Frame fetches read the newest frame of the processed queue, or of the raw
 * queue when the image thread is off.
 */
#include "acquisition/VideoSource.h"

#include "controls/ISequencerRefreshable.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

constexpr const wchar_t* kStoppedOnly = L"Cannot change this property while acquisition thread is running.";

// The conversion needs SSE2 only on x86; elsewhere it runs the portable kernels.
bool ProcessorCanConvert() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The check is made at run time, on the processor the code runs on.
    return __builtin_cpu_supports("sse2");
#else
    return true;
#endif
}

String ConversionPoolName(uint8_t head)
{
    return StringUtils::Format(L"VynImgProc_%d", static_cast<int>(head));
}

} // namespace

// The assembler and the live threads get references to the queues, FIFOs, events, rate meters and
// painter set up in this same list.
VideoSource::VideoSource(IMessenger* device, uint8_t head, IAcquisitionFormat& format)
    : device_(device), head_(head), format_(format), events_(this), rawQueue_(FrameQueue::RawQueueName(head)),
      processedQueue_(FrameQueue::ProcessedQueueName(head)), flipControl_(device, this),
      conversion_(ConversionPoolName(head)), painter_(settings_),
      assembler_(FrameAssembler::Outlets{this, rawQueue_, rawFifo_, events_, &acquiredRate_}),
      threads_(head, settings_,
               LiveThreads::Parts{rawQueue_, processedQueue_, conversion_, imageFifo_, events_, this, painter_,
                                  displayedRate_})
{
}

VideoSource::~VideoSource()
{
    try {
        StopThreads();
    } catch (...) {
        // The members' own destructors let what is left go.
    }
    // Display objects are released whether or not the threads stopped cleanly.
    painter_.ReleaseDisplayObjects();
}

Lock VideoSource::LockDevice()
{
    // The setters and getters below take this lock; the threads read the settings atomics without
    // it.
    return device_->Lock(false);
}

void VideoSource::CheckStopped() const
{
    if (IsRunning())
        throw InvalidOperationException(kStoppedOnly);
}

// ---- start and stop ----

void VideoSource::Start()
{
    // A second Start while running does nothing.
    if (IsRunning())
        return;
    // Counters and rate meters start from zero for each run.
    assembler_.ExchangeNumOfAcquiredFrames(0);
    acquiredRate_.Reset(0.0);
    displayedRate_.Reset(0.0);
    ReapplyFlipMode();
    UpdateOutputDescriptor();
    // Outside the try: on lack of memory it flushes the queues itself, and nothing else has
    // started yet.
    AllocateFrameBuffers();
    try {
        // Display objects are prepared only when frames will be processed and the live window is
        // still alive.
        if (enableImageThread_ && !painter_.GetLiveWindow().expired())
            painter_.PrepareDisplay(outputDescriptor_, settings_.BitmapColorCoding.load());
        acquiredRate_.Start();
        displayedRate_.Start();
        StartThreads();
        running_.store(true);
        // Opened last, so packets are assembled only once the threads and the running flag are in
        // place; RollBackStart closes it first.
        assembler_.EnablePacketInput();
        rawFifo_.SetCapacityLocked(true);
        imageFifo_.SetCapacityLocked(true);
    } catch (...) {
        RollBackStart();
        throw;
    }
    // Raised after the try, so an error from a handler does not undo the start.
    events_.acquisitionStarted.Raise();
}

void VideoSource::StartThreads()
{
    if (!enableImageThread_)
        return;
    // Without an image thread no conversion runs, so the processor is not checked.
    if (!ProcessorCanConvert())
        throw Exception(L"SSE2 istruction set support not found.");
    threads_.Start();
}

void VideoSource::RollBackStart() noexcept
{
    // Packet input is closed first, so no packet reaches the queues while the threads are stopped.
    assembler_.DisablePacketInput();
    rawFifo_.SetCapacityLocked(false);
    imageFifo_.SetCapacityLocked(false);
    try {
        StopThreads();
    } catch (...) {
        // StopThreads clears the flag itself; when it fails, the flag is cleared here.
        running_.store(false);
    }
    assembler_.Stop();
}

void VideoSource::FlushQueues() noexcept
{
    rawQueue_.Flush();
    processedQueue_.Flush();
}

// Both queues are flushed before the threads stop, so their waits end. allocRawFrames_ and
// allocFrames_ go back to 0, so the next Start sizes the pools at kPoolReserve unless
// AllocRawFrames or AllocFrames is called again.
void VideoSource::StopThreads()
{
    rawQueue_.Flush();
    allocRawFrames_ = 0;
    processedQueue_.Flush();
    allocFrames_ = 0;
    threads_.Stop();
    acquiredRate_.Stop();
    displayedRate_.Stop();
    running_.store(false);
}

void VideoSource::Stop()
{
    if (!IsRunning())
        return;
    StopThreads();
    assembler_.Stop();
    rawFifo_.SetCapacityLocked(false);
    imageFifo_.SetCapacityLocked(false);
    events_.acquisitionStopped.Raise();
}

void VideoSource::EndFrameFetches()
{
    // Only while stopped; a running source keeps its queues.
    if (!IsRunning())
        FlushQueues();
}

void VideoSource::AllocateFrameBuffers()
{
    try {
        GuardAllocation([this] {
            const ChunkLayout chunk = format_.GetChunkLayout();
            // The chunk header is read only when the layout has chunk bytes.
            const Array<uint8_t> chunkHeader = chunk.totalBytes != 0 ? format_.GetChunkHeader() : Array<uint8_t>();
            assembler_.Prepare(format_.GetInitialPartialCounter(), chunk);
            assembler_.SetOrientation(softwareFlip_, rotate_);
            // Pools hold the frames asked for by AllocRawFrames or AllocFrames plus kPoolReserve;
            // with none asked for, kPoolReserve frames.
            rawQueue_.Reallocate(rawDescriptor_, allocRawFrames_ + kPoolReserve, kFifoCapacity, chunk.totalBytes,
                                 chunkHeader, nullptr);
            // The processed queue is left as it is when frames are not processed.
            if (enableImageThread_)
                processedQueue_.Reallocate(outputDescriptor_, allocFrames_ + kPoolReserve, kFifoCapacity,
                                           chunk.totalBytes, chunkHeader,
                                           processedPalette_ ? &*processedPalette_ : nullptr);
            rawFifo_.Clear();
            imageFifo_.Clear();
        });
    } catch (const OutOfMemoryException&) {
        // Only lack of memory flushes the queues; any other error passes on unchanged.
        FlushQueues();
        throw;
    }
}

// ---- descriptors ----

void VideoSource::UpdateRawDescriptor()
{
    // Descriptors stay as they were at Start while acquisition runs, so the sizes reported match
    // the allocated frames.
    if (IsRunning())
        return;
    ImageDescriptor raw = format_.GetRawFrameDescriptor();
    // The raw descriptor carries the bitmap coding and line order from the settings.
    raw.AutoBitmapColorCoding = settings_.AutoBitmapColorCoding.load();
    raw.BitmapColorCoding = settings_.BitmapColorCoding.load();
    raw.BitmapLineOrder = lineOrder_;
    rawDescriptor_ = raw;
}

void VideoSource::UpdateOutputDescriptor()
{
    if (IsRunning())
        return;
    UpdateRawDescriptor();
    // The output descriptor is the raw one after rotation, as a bitmap.
    outputDescriptor_ = Bitmap::GetOutputDescriptor(rawDescriptor_, rotate_, ImageFormat::Bitmap);
}

uint64_t VideoSource::GetImageLength()
{
    const Lock lock = LockDevice();
    UpdateOutputDescriptor();
    return outputDescriptor_.TotalSize;
}

Size VideoSource::GetOutputSize()
{
    const Lock lock = LockDevice();
    UpdateOutputDescriptor();
    return Size{outputDescriptor_.Width, outputDescriptor_.Height};
}

uint64_t VideoSource::GetImageDataLength()
{
    const Lock lock = LockDevice();
    UpdateOutputDescriptor();
    return outputDescriptor_.BodySize;
}

uint64_t VideoSource::GetRawDataLength()
{
    const Lock lock = LockDevice();
    UpdateRawDescriptor();
    return rawDescriptor_.TotalSize;
}

// ---- flip and rotation ----

void VideoSource::ApplyFlipMode(FlipMode flip)
{
    const Lock lock = LockDevice();
    // Without a flip control no camera modes are offered to SplitFlip and the camera is not set.
    const Array<FlipMode>* offers = flipControl_.IsPresent() ? &flipControl_.GetAvailableFlipModes() : nullptr;
    const FlipSplit split = SplitFlip(flip, lineOrder_, rotate_, offers);
    if (offers != nullptr)
        flipControl_.SetFlipMode(split.camera);
    // Stored only once the camera took its share.
    requestedFlip_ = flip;
    softwareFlip_ = split.software;
    // The assembler gets the new software share at once, even while acquisition runs.
    assembler_.SetOrientation(softwareFlip_, rotate_);
}

void VideoSource::RefreshFlipModeControl()
{
    const Lock lock = LockDevice();
    // The control's presence is read again from the device's feature presence mask.
    flipControl_.Refresh(BasicControlInquiry::ReadFeaturePresenceMask(device_));
}

void VideoSource::ApplyCameraFlipSettings()
{
    // With a refresh hook the flip settings are refreshed through it; otherwise they are read
    // here.
    if (pageRefreshHook_ != nullptr)
        pageRefreshHook_->RefreshSequencerManaged();
    else
        ReadCameraFlipSettings();
}

void VideoSource::ReadCameraFlipSettings()
{
    const Lock lock = LockDevice();
    if (flipControl_.IsPresent())
        flipControl_.Refresh();
}

FlipMode VideoSource::GetSoftwareFlip()
{
    const Lock lock = LockDevice();
    return softwareFlip_;
}

void VideoSource::SetFlip(FlipMode flip)
{
    const Lock lock = LockDevice();
    // Setting the current flip does nothing, not even a redraw.
    if (flip == requestedFlip_)
        return;
    const FlipMode old = requestedFlip_;
    ApplyFlipMode(flip);
    // The XOR of the old and new modes is the flip still to apply to the frame on show. When
    // rotate_ swaps axes, a change of 1 becomes 2 and 2 becomes 1, while 3 stays 3; for example,
    // old 0 and new 1 give 2.
    uint32_t change = static_cast<uint32_t>(old) ^ static_cast<uint32_t>(flip);
    // The last frame was turned after its flip: a quarter turn swaps the axes.
    if (SwapsAxes(rotate_) && (change == 1u || change == 2u))
        change ^= 3u;
    ReorientLastDisplayedFrame(static_cast<FlipMode>(change), RotateMode::None);
}

FlipMode VideoSource::GetFlip()
{
    const Lock lock = LockDevice();
    return requestedFlip_;
}

void VideoSource::SetRotate(RotateMode rotate)
{
    const Lock lock = LockDevice();
    if (rotate == rotate_)
        return;
    if (IsRunning())
        throw InvalidOperationException(L"Cannot set Rotate during acquisition.");
    // The rotation still to apply, mod 4: going from 3 to 1 gives (1 + 4 - 3) % 4 = 2. The added 4
    // keeps the unsigned difference from wrapping.
    const uint32_t change = (static_cast<uint32_t>(rotate) + 4u - static_cast<uint32_t>(rotate_)) % 4u;
    rotate_ = rotate;
    ReorientLastDisplayedFrame(FlipMode::None, static_cast<RotateMode>(change));
}

void VideoSource::ReorientLastDisplayedFrame(FlipMode flipChange, RotateMode rotateChange) noexcept
{
    try {
        // Held while the last frame is read, copied and replaced.
        const auto display = painter_.LockDisplay();
        const BufferSharedPtr last = painter_.GetLastDisplayedFrame();
        // With no frame shown yet, there is nothing to redraw.
        if (!last)
            return;
        ImageDescriptor layout = last->GetDescriptor();
        const RotatedSize turned = RotateSize(layout.Width, layout.Height, rotateChange);
        // The new layout keeps the coding and bitmap settings of the shown frame, with the size
        // RotateSize gives for the change.
        layout.Init(turned.Width, turned.Height, layout.ColorCoding, ImageFormat::Bitmap);
        layout.AutoBitmapColorCoding = last->GetDescriptor().AutoBitmapColorCoding;
        layout.BitmapColorCoding = last->GetDescriptor().BitmapColorCoding;
        layout.BitmapLineOrder = last->GetDescriptor().BitmapLineOrder;
        // Outside any pool: the copy lives as long as the window shows it.
        const BufferSharedPtr copy(GuardAllocation([&] { return new Buffer(layout); }), SharedPtr<BufferTracker>());
        // A flip keeps the frame's size; a rotation may change it, so the display objects are made
        // anew.
        if (rotateChange == RotateMode::None) {
            last->CopyConvert(*copy, flipChange);
        } else {
            last->CopyConvertRegion(*copy, rotateChange);
            painter_.CreateDisplayObjects();
        }
        painter_.SetLastDisplayedFrame(copy);
    } catch (...) {
        // Any failure leaves the window invalidated and without display objects; errors there are
        // dropped too, since the method is noexcept.
        try {
            painter_.InvalidateLiveWindow();
            painter_.ReleaseDisplayObjects();
        } catch (...) {
            // Nothing is shown either way.
        }
    }
}

RotateMode VideoSource::GetRotate()
{
    const Lock lock = LockDevice();
    return rotate_;
}

void VideoSource::ResetBitmapColorCoding()
{
    const Lock lock = LockDevice();
    settings_.AutoBitmapColorCoding.store(true);
    settings_.BitmapColorCoding.store(ColorCoding::BGR24);
    // Flip and rotation return to None through their setters, so the shown frame is redrawn.
    SetFlip(FlipMode::None);
    SetRotate(RotateMode::None);
}

void VideoSource::SetProcessedPalette(std::optional<Array<uint32_t>> palette)
{
    const Lock lock = LockDevice();
    // Used by the next Start's processed-queue allocation; an empty optional allocates without a
    // palette.
    processedPalette_ = std::move(palette);
}

// ---- pools ----

void VideoSource::AllocFrames(uint64_t n)
{
    const Lock lock = LockDevice();
    // Processed frames exist only with the image thread.
    if (!enableImageThread_)
        throw InvalidOperationException(L"Cannot call this method if image thread is disabled.");
    processedQueue_.Allocate(n);
    // Kept for the next Start, which adds kPoolReserve; StopThreads clears it.
    allocFrames_ = n;
}

void VideoSource::AllocRawFrames(uint64_t n)
{
    const Lock lock = LockDevice();
    rawQueue_.Allocate(n);
    allocRawFrames_ = n;
}

// ---- delivery ----

BufferPtr VideoSource::GetImagePtr(bool wait)
{
    // With the image thread on, fetches read processed frames; otherwise they read raw ones.
    FrameQueue& queue = enableImageThread_ ? processedQueue_ : rawQueue_;
    // Without wait the timeout is 0; an empty handle means no frame was there in time.
    return BufferPtr(queue.WaitLatest(wait ? imageTimeout_.load() : 0));
}

BufferPtr VideoSource::GetRawDataPtr(bool wait)
{
    return BufferPtr(rawQueue_.WaitLatest(wait ? imageTimeout_.load() : 0));
}

bool VideoSource::GetImage(uint8_t* destination, size_t size, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return false;
    frame.ToArray(destination, size);
    return true;
}

bool VideoSource::GetImageData(uint8_t* destination, size_t size, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return false;
    frame.ToBitmapData(destination, size);
    return true;
}

Array<uint8_t> VideoSource::GetImageData(bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return {};
    // Sized from the frame itself, so the copy fits.
    Array<uint8_t> rows(frame.BitmapDataSize());
    frame.ToBitmapData(rows.Data(), rows.Count());
    return rows;
}

bool VideoSource::GetImageDataChunk(Array<uint8_t>& rows, ChunkData& chunk, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return false;
    Array<uint8_t> data(frame.BitmapDataSize());
    frame.ToBitmapData(data.Data(), data.Count());
    chunk = frame.GetChunkData();
    // Moved in last, so a failed copy leaves rows as it was.
    rows = std::move(data);
    return true;
}

Array<uint8_t> VideoSource::GetImage(bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    return frame ? frame.ToBitmapArray() : Array<uint8_t>();
}

bool VideoSource::GetImageChunk(Array<uint8_t>& bmp, ChunkData& chunk, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return false;
    Array<uint8_t> bytes = frame.ToBitmapArray();
    chunk = frame.GetChunkData();
    bmp = std::move(bytes);
    return true;
}

bool VideoSource::GetImage(std::optional<Bitmap>& bitmap, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame) {
        // With no frame, the caller's bitmap is cleared rather than left holding an older image.
        bitmap.reset();
        return false;
    }
    bitmap.emplace(frame.ToBitmapObject());
    return true;
}

bool VideoSource::GetImageChunk(std::optional<Bitmap>& bitmap, ChunkData& chunk, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame) {
        bitmap.reset();
        return false;
    }
    bitmap.emplace(frame.ToBitmapObject());
    chunk = frame.GetChunkData();
    return true;
}

bool VideoSource::GetRawData(uint8_t* destination, size_t size, bool wait)
{
    const BufferPtr frame = GetRawDataPtr(wait);
    if (!frame)
        return false;
    frame.ToArray(destination, size);
    return true;
}

Array<uint8_t> VideoSource::GetRawData(bool wait)
{
    const BufferPtr frame = GetRawDataPtr(wait);
    return frame ? frame.CopyTo() : Array<uint8_t>();
}

bool VideoSource::GetRawDataChunk(Array<uint8_t>& raw, ChunkData& chunk, bool wait)
{
    const BufferPtr frame = GetRawDataPtr(wait);
    if (!frame)
        return false;
    Array<uint8_t> bytes = frame.CopyTo();
    chunk = frame.GetChunkData();
    raw = std::move(bytes);
    return true;
}

bool VideoSource::SaveImage(const String& path, bool wait)
{
    const BufferPtr frame = GetImagePtr(wait);
    if (!frame)
        return false;
    frame.Save(path);
    return true;
}

void VideoSource::PrepareBurstOn(uint64_t n, FrameQueue& queue)
{
    const Lock lock = LockDevice();
    if (!IsRunning())
        throw InvalidOperationException(L"Cannot preapare burst if live has not been started.");
    queue.PrepareBurst(n);
}

Array<BufferPtr> VideoSource::GetBurstFrom(FrameQueue& queue)
{
    // Waits up to the image timeout; each frame gets its own handle.
    const Array<BufferSharedPtr> frames = queue.GetBurst(imageTimeout_.load());
    Array<BufferPtr> handles(frames.Count());
    for (size_t i = 0; i < frames.Count(); ++i)
        handles[i] = BufferPtr(frames[i]);
    return handles;
}

// ---- settings ----

void VideoSource::SetImageTimeout(uint32_t ms)
{
    const Lock lock = LockDevice();
    // Values above kMaxImageTimeoutMs are refused and the old timeout stays.
    if (ms > kMaxImageTimeoutMs)
        throw ArgumentOutOfRangeException(
            L"ImageTimeout",
            StringUtils::Format(L"Invalid value %u: ImageTimeout must not exceed %u.", ms,
                                kMaxImageTimeoutMs)
                .CStr());
    imageTimeout_.store(ms);
}

uint32_t VideoSource::GetImageTimeout()
{
    const Lock lock = LockDevice();
    return imageTimeout_.load();
}

void VideoSource::SetMaxProcessedFPS(float fps)
{
    const Lock lock = LockDevice();
    // The image thread reads it only at its next start.
    settings_.MaxProcessedFPS.store(fps);
}

float VideoSource::GetMaxProcessedFPS()
{
    const Lock lock = LockDevice();
    return settings_.MaxProcessedFPS.load();
}

void VideoSource::SetMaxDisplayedFPS(float fps)
{
    const Lock lock = LockDevice();
    settings_.MaxDisplayedFPS.store(fps);
}

float VideoSource::GetMaxDisplayedFPS()
{
    const Lock lock = LockDevice();
    return settings_.MaxDisplayedFPS.load();
}

void VideoSource::SetAutoBitmapColorCoding(bool automatic)
{
    const Lock lock = LockDevice();
    CheckStopped();
    // The window is invalidated and its display objects dropped, since they were built for the old
    // coding.
    painter_.InvalidateLiveWindow();
    painter_.ReleaseDisplayObjects();
    settings_.AutoBitmapColorCoding.store(automatic);
}

bool VideoSource::GetAutoBitmapColorCoding()
{
    const Lock lock = LockDevice();
    return settings_.AutoBitmapColorCoding.load();
}

Array<ColorCoding> VideoSource::GetAvailableBitmapColorCoding()
{
    return {ColorCoding::BGR24, ColorCoding::RGB24, ColorCoding::BGRA32,
            ColorCoding::ARGB32, ColorCoding::Mono8, ColorCoding::RGB24Planar};
}

void VideoSource::SetBitmapColorCoding(ColorCoding coding)
{
    const Lock lock = LockDevice();
    CheckStopped();
    // Only the six codings listed are accepted; others raise ArgumentException and nothing
    // changes.
    const Array<ColorCoding> available = GetAvailableBitmapColorCoding();
    if (std::find(available.begin(), available.end(), coding) == available.end())
        throw ArgumentException(L"BitmapColorCoding",
                                StringUtils::Format(L"BitmapColorCoding %s not supported.", coding.GetText()).CStr());
    painter_.InvalidateLiveWindow();
    painter_.ReleaseDisplayObjects();
    settings_.BitmapColorCoding.store(coding);
}

ColorCoding VideoSource::GetBitmapColorCoding()
{
    const Lock lock = LockDevice();
    return settings_.BitmapColorCoding.load();
}

void VideoSource::SetEnableImageThread(bool enable)
{
    const Lock lock = LockDevice();
    CheckStopped();
    // Takes effect at the next Start, which decides whether the processed queue and the threads
    // are used.
    enableImageThread_ = enable;
}

bool VideoSource::GetEnableImageThread()
{
    const Lock lock = LockDevice();
    return enableImageThread_;
}

void VideoSource::SetNumOfImageConversionThreads(uint64_t count)
{
    const Lock lock = LockDevice();
    CheckStopped();
    // At least one worker is required.
    if (count == 0)
        throw ArgumentOutOfRangeException(L"NumOfImageConversionThreads");
    conversion_.SetWorkerCount(count);
}

uint64_t VideoSource::GetNumOfImageConversionThreads()
{
    const Lock lock = LockDevice();
    return conversion_.GetWorkerCount();
}

void VideoSource::SetDisplay(bool display)
{
    const Lock lock = LockDevice();
    settings_.Display.store(display);
}

bool VideoSource::GetDisplay()
{
    const Lock lock = LockDevice();
    return settings_.Display.load();
}

void VideoSource::SetStretch(bool stretch)
{
    const Lock lock = LockDevice();
    settings_.Stretch.store(stretch);
    painter_.ResetLayout();
}

bool VideoSource::GetStretch()
{
    const Lock lock = LockDevice();
    return settings_.Stretch.load();
}

void VideoSource::SetMaintainAspectRatio(bool maintain)
{
    const Lock lock = LockDevice();
    settings_.MaintainAspectRatio.store(maintain);
    painter_.ResetLayout();
}

bool VideoSource::GetMaintainAspectRatio()
{
    const Lock lock = LockDevice();
    return settings_.MaintainAspectRatio.load();
}

void VideoSource::SetOverlay(bool overlay)
{
    const Lock lock = LockDevice();
    settings_.Overlay.store(overlay);
}

bool VideoSource::GetOverlay()
{
    const Lock lock = LockDevice();
    return settings_.Overlay.load();
}

void VideoSource::SetLiveControl(Platform::LiveWindowHandle window)
{
    const Lock lock = LockDevice();
    // The window can change only while stopped; the display lock is then held while the old window
    // is let go and the new one is set.
    if (IsRunning())
        throw InvalidOperationException(L"Cannot change LiveHandle during acquisition.");
    const auto display = painter_.LockDisplay();
    painter_.InvalidateLiveWindow();
    painter_.ReleaseDisplayObjects();
    painter_.SetLiveWindow(std::move(window));
}

Platform::LiveWindowHandle VideoSource::GetLiveControl()
{
    const Lock lock = LockDevice();
    return painter_.GetLiveWindow();
}

float VideoSource::GetFPS()
{
    // Read without the device lock.
    return static_cast<float>(displayedRate_.GetFrequency());
}

float VideoSource::GetAcquiredFPS()
{
    return static_cast<float>(acquiredRate_.GetFrequency());
}

uint32_t VideoSource::GetNumOfAcquiredFrames()
{
    const Lock lock = LockDevice();
    return assembler_.GetNumOfAcquiredFrames();
}

uint32_t VideoSource::ResetNumOfAcquiredFrames()
{
    const Lock lock = LockDevice();
    return assembler_.ExchangeNumOfAcquiredFrames(0);
}

void VideoSource::SetBitmapLineOrder(LineOrder order)
{
    const Lock lock = LockDevice();
    // Line order enters the raw descriptor, so it may change only while stopped.
    CheckStopped();
    lineOrder_ = order;
}

LineOrder VideoSource::GetBitmapLineOrder()
{
    const Lock lock = LockDevice();
    return lineOrder_;
}

} // namespace CVynUSB3
