#pragma once

#include "acquisition/FlipSplit.h"
#include "acquisition/FrameAssembler.h"
#include "acquisition/FramePainter.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/IAcquisitionFormat.h"
#include "acquisition/IVideoSource.h"
#include "acquisition/LiveDisplaySettings.h"
#include "acquisition/LiveThreads.h"
#include "acquisition/VideoSourceEvents.h"
#include "core/Array.h"
#include "core/FrequencyMeter.h"
#include "imaging/BufferFifo.h"
#include "imaging/BufferPtr.h"
#include "imaging/ImageDescriptor.h"
#include "imaging/ImageProcessing.h"
#include "imaging/Orientation.h"
#include "video/FlipModeControl.h"
#include "video/IAcquisitionState.h"
#include "video/IVideoHead.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace CVynUSB3 {

class IMessenger;
class ISequencerRefreshable;
namespace Xml {
class XmlNode;
}

// One camera head's acquisition: its settings, the frame assembly of its
// stream, the conversion into the output coding on the image thread, the
// live display, and the delivery of frames to the host.
//
// Threads: configuration operations take the device lock (re-entrant);
// frame fetches (GetImagePtr, GetRawDataPtr, GetBurst, GetRawBurst and all
// built on them) take none, so a host thread may wait for frames while
// another configures. Start and Stop run on the thread that switches
// acquisition, Start before the transport delivers packets, Stop after.
class VideoSource : public IVideoSource, public IVideoHead, public IAcquisitionState {
public:
    static constexpr uint32_t kDefaultImageTimeoutMs = 10000;
    static constexpr uint32_t kMaxImageTimeoutMs = 0x7FFFFFFF;
    // Pool buffers beyond the ones the host asks for: the FIFO's three.
    static constexpr uint64_t kPoolReserve = 3;
    static constexpr uint64_t kFifoCapacity = 3;

    VideoSource(IMessenger* device, uint8_t head, IAcquisitionFormat& format);
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;
    virtual ~VideoSource();

    bool IsRunning() const noexcept { return running_.load(); }
    bool IsAcquisitionRunning() const override { return IsRunning(); }
    // Called under the transport's dispatch mutex.
    void DisablePacketInput() override { assembler_.DisablePacketInput(); }
    void SetPacketMode(uint8_t mode) override { assembler_.SetPacketMode(mode); }
    void RaiseFormatChanged() override { events_.formatChanged.Raise(); }
    // Wakes every waiting fetch and burst reader with nothing; a running
    // source keeps its queues (its stop wakes them).
    void EndFrameFetches() override;
    uint8_t GetHead() const noexcept { return head_; }
    // The owner's way out: no event of this source calls a host handler any
    // more (a running one is waited for). Not under the device lock.
    void DisableEvents() noexcept { events_.DisableAll(); }

    // Prepares the pools and the flip split, starts the threads and enables
    // packet input; does nothing while running. A failure after threads
    // started stops them again, so the source stays stopped.
    void Start() override;
    // After packet input was disabled: stops the threads, drops the frames
    // in assembly, and wakes every waiting fetch with nothing.
    void Stop() override;
    virtual void StopThreads();
    virtual void AllocateFrameBuffers();
    virtual void ApplyFlipMode(FlipMode flip);
    void ReapplyFlipMode() { ApplyFlipMode(GetFlip()); }
    void ResetBitmapColorCoding() override;
    // Re-reads which flips the camera offers.
    void RefreshFlipModeControl() override;
    // After a sequencer page change: with a page-refresh hook (the
    // camera's, which re-reads everything the sequencer manages) the hook
    // runs, otherwise ReadCameraFlipSettings. Not owned; null removes it.
    void ApplyCameraFlipSettings();
    void SetPageRefreshHook(ISequencerRefreshable* hook) noexcept { pageRefreshHook_ = hook; }
    // Re-reads the camera's flip (a sequencer page may have changed it).
    virtual void ReadCameraFlipSettings();
    virtual void UpdateOutputDescriptor();
    virtual void UpdateRawDescriptor();

    // What the streaming transport hands packets to.
    FrameAssembler& GetAssembler() noexcept { return assembler_; }
    FlipModeControl& GetFlipModeControl() noexcept { return flipControl_; }
    // The flip the conversion applies, the rest of the requested one.
    FlipMode GetSoftwareFlip();
    // The palette of processed frames, for a camera class that sets one.
    void SetProcessedPalette(std::optional<Array<uint32_t>> palette);

    void AllocFrames(uint64_t n);
    void AllocRawFrames(uint64_t n);

    // Empty when no frame came within ImageTimeout (wait) or at once (no
    // wait), or when acquisition stopped while waiting; never raises for
    // that. A wait begun while stopped gets the first frame of a start.
    BufferPtr GetImagePtr(bool wait);
    BufferPtr GetRawDataPtr(bool wait);
    // The forms below are built on those two and answer the same way: false,
    // an empty array or no bitmap when no frame came; the chunk forms leave
    // the chunk data as it was then.
    bool GetImage(uint8_t* destination, size_t size, bool wait);
    // The pixel rows without a header.
    bool GetImageData(uint8_t* destination, size_t size, bool wait);
    Array<uint8_t> GetImageData(bool wait);
    bool GetImageDataChunk(Array<uint8_t>& rows, ChunkData& chunk, bool wait);
    // The BMP file bytes.
    Array<uint8_t> GetImage(bool wait);
    bool GetImageChunk(Array<uint8_t>& bmp, ChunkData& chunk, bool wait);
    // The frame as a bitmap object.
    bool GetImage(std::optional<Bitmap>& bitmap, bool wait);
    bool GetImageChunk(std::optional<Bitmap>& bitmap, ChunkData& chunk, bool wait);
    bool GetRawData(uint8_t* destination, size_t size, bool wait);
    // The whole raw buffer.
    Array<uint8_t> GetRawData(bool wait);
    bool GetRawDataChunk(Array<uint8_t>& raw, ChunkData& chunk, bool wait);
    // A BMP file.
    bool SaveImage(const String& path, bool wait);

    void PrepareBurst(uint64_t n) { PrepareBurstOn(n, processedQueue_); }
    Array<BufferPtr> GetBurst() { return GetBurstFrom(processedQueue_); }
    void PrepareRawBurst(uint64_t n) { PrepareBurstOn(n, rawQueue_); }
    Array<BufferPtr> GetRawBurst() { return GetBurstFrom(rawQueue_); }

    void SetFlip(FlipMode flip);
    FlipMode GetFlip();
    void SetRotate(RotateMode rotate);
    RotateMode GetRotate();

    uint64_t GetImageLength();
    uint64_t GetImageDataLength();
    // The size of converted frames (what the live window shows).
    Size GetOutputSize();
    uint64_t GetRawDataLength();

    void SetImageTimeout(uint32_t ms);
    uint32_t GetImageTimeout();
    void SetMaxProcessedFPS(float fps);
    float GetMaxProcessedFPS();
    void SetMaxDisplayedFPS(float fps);
    float GetMaxDisplayedFPS();
    void SetAutoBitmapColorCoding(bool automatic);
    bool GetAutoBitmapColorCoding();
    void SetBitmapColorCoding(ColorCoding coding);
    ColorCoding GetBitmapColorCoding();
    static Array<ColorCoding> GetAvailableBitmapColorCoding();
    void SetEnableImageThread(bool enable);
    bool GetEnableImageThread();
    void SetNumOfImageConversionThreads(uint64_t count);
    uint64_t GetNumOfImageConversionThreads();
    void SetDisplay(bool display);
    bool GetDisplay();
    void SetStretch(bool stretch);
    bool GetStretch();
    void SetMaintainAspectRatio(bool maintain);
    bool GetMaintainAspectRatio();
    void SetOverlay(bool overlay);
    bool GetOverlay();
    // Refused while running with "Cannot change LiveHandle during acquisition.".
    void SetLiveControl(Platform::LiveWindowHandle window);
    Platform::LiveWindowHandle GetLiveControl();
    void PaintLiveControl() noexcept { painter_.PaintLiveControl(); }
    void OverlayRefresh(Platform::Surface overlay) { painter_.OverlayRefresh(std::move(overlay)); }
    // Displayed and acquired frames per second.
    float GetFPS();
    float GetAcquiredFPS();
    uint32_t GetNumOfAcquiredFrames();
    uint32_t ResetNumOfAcquiredFrames();
    void SetBitmapLineOrder(LineOrder order);
    LineOrder GetBitmapLineOrder();

    // The children of the "VideoSource" element of the camera settings file;
    // loading applies them through the setters, so their checks apply.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode* element);

    VideoSourceEvents& GetEvents() noexcept { return events_; }
    BufferFifo& GetRawBufferFifo() noexcept { return rawFifo_; }
    BufferFifo& GetImageBufferFifo() noexcept { return imageFifo_; }
    FrameQueue& GetRawQueue() noexcept { return rawQueue_; }
    FrameQueue& GetProcessedQueue() noexcept { return processedQueue_; }
    FramePainter& GetPainter() noexcept { return painter_; }

protected:
    // With the image thread on: the processor check, then the display
    // thread, the conversion workers and the image thread. A failure after
    // this returned still stops them.
    virtual void StartThreads();
    virtual void PrepareBurstOn(uint64_t n, FrameQueue& queue);
    virtual Array<BufferPtr> GetBurstFrom(FrameQueue& queue);

private:
    [[nodiscard]] CVynUSB3::Lock LockDevice();
    // Refuses a change while running.
    void CheckStopped() const;
    void FlushQueues() noexcept;
    // The last displayed frame replaced by a copy mirrored, or turned, by the
    // change; on failure the window is cleared instead, silently.
    void ReorientLastDisplayedFrame(FlipMode flipChange, RotateMode rotateChange) noexcept;
    // Undoes a start that failed part-way.
    void RollBackStart() noexcept;

    IMessenger* const device_;
    const uint8_t head_;
    IAcquisitionFormat& format_;
    std::atomic<bool> running_{false};

    std::atomic<uint32_t> imageTimeout_{kDefaultImageTimeoutMs};
    LiveDisplaySettings settings_;
    LineOrder lineOrder_ = LineOrder::TopToBottom;
    // Read by the frame fetches, which take no lock.
    std::atomic<bool> enableImageThread_{true};
    FlipMode requestedFlip_ = FlipMode::None;
    FlipMode softwareFlip_ = FlipMode::None;
    RotateMode rotate_ = RotateMode::None;
    uint64_t allocFrames_ = 0;
    uint64_t allocRawFrames_ = 0;
    std::optional<Array<uint32_t>> processedPalette_;

    ImageDescriptor rawDescriptor_;
    ImageDescriptor outputDescriptor_;

    VideoSourceEvents events_;
    FrameQueue rawQueue_;
    FrameQueue processedQueue_;
    BufferFifo rawFifo_;
    BufferFifo imageFifo_;
    FlipModeControl flipControl_;
    ISequencerRefreshable* pageRefreshHook_ = nullptr;
    ImageProcessing conversion_;
    FramePainter painter_;
    FrequencyMeter acquiredRate_;
    FrequencyMeter displayedRate_;
    FrameAssembler assembler_;
    LiveThreads threads_;
};

} // namespace CVynUSB3
