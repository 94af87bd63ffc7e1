// A host's frame handles: exports into buffers the host owns, a walk over a
// frame's bytes, and what a handle that was moved from still does.
#include "VynUSB3/VynUSB3.h"

#include "api/HostSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using VynHostTest::Raised;
using VynUSB3::BufferPtr;

// A fill byte: any destination byte that still holds it after an export call was not written by
// that call.
constexpr uint8_t kUntouched = 0xA5;

// One raw and one converted frame of the simulated camera.
class HostFrame : public ::testing::Test {
protected:
    // Takes one raw frame and one converted frame while acquiring, then stops acquisition before
    // any assertion runs, so a failed ASSERT (which returns from SetUp) never leaves the camera
    // acquiring.
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(5000);
        camera.SetAcquire(true);
        raw = camera.GetRawDataPtr(true);
        converted = camera.GetImagePtr(true);
        camera.SetAcquire(false);
        // The tests depend on these checks: FramesOf and the trace labels tell the two frames
        // apart by GetRaw, and the raw frame must report true and the converted one false.
        ASSERT_TRUE(raw.has_value());
        ASSERT_TRUE(converted.has_value());
        ASSERT_TRUE(raw->GetRaw());
        ASSERT_FALSE(converted->GetRaw());
    }

    VynUSB3::GenericCamera camera;
    std::optional<BufferPtr> raw;
    std::optional<BufferPtr> converted;
};

// An export in its two forms: a new array, or into the host's destination.
struct ExportForm {
    const char* name;
    // Picks the overload that returns a new array; the member-pointer type chooses between the two
    // overloads that share one name in kExports.
    std::vector<uint8_t> (BufferPtr::*returning)() const;
    // Picks the overload that writes into a destination the host owns.
    void (BufferPtr::*into)(std::vector<uint8_t>&) const;
    // The byte count that both forms must produce.
    uint32_t (BufferPtr::*size)() const;
    bool ofConverted; // a converted frame, in BMP layout, exports only as BMP
};

// Three exports; only the two BMP forms are also run on the converted frame.
const ExportForm kExports[] = {
    {"ToBitmapData", &BufferPtr::ToBitmapData, &BufferPtr::ToBitmapData, &BufferPtr::GetBitmapDataSize, true},
    {"ToBitmap", &BufferPtr::ToBitmap, &BufferPtr::ToBitmap, &BufferPtr::GetBitmapSize, true},
    {"ToTiff", &BufferPtr::ToTiff, &BufferPtr::ToTiff, &BufferPtr::GetTiffSize, false},
};

// Returns the raw and the converted frame for a form flagged ofConverted, otherwise the raw frame
// alone; the pointers are valid only while the caller's frames live.
std::vector<const BufferPtr*> FramesOf(const ExportForm& form, const BufferPtr& raw, const BufferPtr& converted)
{
    if (form.ofConverted)
        return {&raw, &converted};
    return {&raw};
}

// A host's own buffer, larger than the export, gets the bytes of the
// returning form at its front and nothing past them; one of the exact size
// gets them whole.
TEST_F(HostFrame, DestinationFormsFillTheHostsOwnBufferWithTheReturnedBytes)
{
    // Reused across iterations: assign below resets both its size and its fill for each form and
    // frame.
    std::vector<uint8_t> buffer;
    for (const ExportForm& form : kExports) {
        for (const BufferPtr* frame : FramesOf(form, *raw, *converted)) {
            SCOPED_TRACE(std::string(form.name) + (frame->GetRaw() ? " of a raw frame" : " of a converted frame"));
            // The returning form's bytes are the reference that the destination form must match.
            const std::vector<uint8_t> expected = (frame->*form.returning)();
            // The size getter must agree with the returned bytes, because the buffer sizes in both
            // tests come from it.
            ASSERT_EQ(expected.size(), (frame->*form.size)());
            // Sixteen spare bytes past the export: for a 100-byte export the buffer holds 116
            // bytes, and bytes 100 to 115 must still hold kUntouched afterwards.
            buffer.assign(expected.size() + 16, kUntouched);
            (frame->*form.into)(buffer);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
            EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(expected.size()), buffer.end(), kUntouched),
                      16);

            // The boundary case, where the destination has exactly the export's size, must also be
            // accepted and filled whole.
            std::vector<uint8_t> exact(expected.size(), kUntouched);
            (frame->*form.into)(exact);
            EXPECT_EQ(exact, expected);
        }
    }
}

TEST_F(HostFrame, AShortDestinationIsRefusedAndLeftAsItWas)
{
    for (const ExportForm& form : kExports) {
        for (const BufferPtr* frame : FramesOf(form, *raw, *converted)) {
            SCOPED_TRACE(std::string(form.name) + (frame->GetRaw() ? " of a raw frame" : " of a converted frame"));
            // One byte short, the smallest shortfall that must be refused.
            std::vector<uint8_t> shortBuffer((frame->*form.size)() - 1, kUntouched);
            EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { (frame->*form.into)(shortBuffer); }),
                      "Destination size insufficient.");
            // A refused call writes nothing: every byte still holds the fill.
            EXPECT_EQ(std::count(shortBuffer.begin(), shortBuffer.end(), kUntouched),
                      static_cast<std::ptrdiff_t>(shortBuffer.size()));

            // An empty destination is refused with the same message.
            std::vector<uint8_t> none;
            EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>([&] { (frame->*form.into)(none); }),
                      "Destination size insufficient.");
        }
    }
}

TEST_F(HostFrame, ARangeForWalksTheHeaderAndPayload)
{
    std::vector<uint8_t> walked;
    // The range-for uses the frame's begin and end, so the walk covers the header and the payload
    // together.
    for (uint8_t byte : *raw)
        walked.push_back(byte);
    EXPECT_EQ(walked.size(), raw->GetSize());
    EXPECT_EQ(walked, raw->ToArray());
    // The iterator starts at the first byte of Data, not at Body.
    EXPECT_EQ(raw->begin(), raw->Data());
}

// Frames come in a std::optional, so a host moves them out every day.
TEST_F(HostFrame, AMovedFromHandleHasNoGeometryAndRefusesEveryOtherMember)
{
    // The optional still holds a BufferPtr after the move; `moved` names that moved-from handle.
    const BufferPtr frame = std::move(*raw);
    const BufferPtr& moved = *raw;

    // Each geometry getter answers 0 on a moved-from handle instead of raising.
    for (uint32_t (BufferPtr::*geometry)() const :
         {&BufferPtr::GetWidth, &BufferPtr::GetHeight, &BufferPtr::GetStride, &BufferPtr::GetSize,
          &BufferPtr::GetBodySize, &BufferPtr::GetHeaderSize})
        EXPECT_EQ((moved.*geometry)(), 0u);
    EXPECT_EQ(moved.Data(), nullptr);
    EXPECT_EQ(moved.Body(), nullptr);
    EXPECT_EQ(moved.End(), nullptr);

    // A path under gtest's temporary directory; each save call below adds its own extension.
    const std::string path = ::testing::TempDir() + "/host-moved-frame";
    // Large enough that no export could be refused for size (a 1000-byte frame gives 8096 bytes),
    // so "Null buffer." is the only reason left for a refusal.
    std::vector<uint8_t> destination(frame.GetSize() * 4 + 4096, kUntouched);
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"GetArraySize", [&] { moved.GetArraySize(); }},
        {"GetBitmapDataSize", [&] { moved.GetBitmapDataSize(); }},
        {"GetBitmapSize", [&] { moved.GetBitmapSize(); }},
        {"GetTiffSize", [&] { moved.GetTiffSize(); }},
        {"GetColorCoding", [&] { moved.GetColorCoding(); }},
        {"GetRaw", [&] { moved.GetRaw(); }},
        {"GetPartialCounter", [&] { moved.GetPartialCounter(); }},
        {"GetFlushedFrameNumber", [&] { moved.GetFlushedFrameNumber(); }},
        {"GetFlushed", [&] { moved.GetFlushed(); }},
        {"GetRawChunkData", [&] { moved.GetRawChunkData(); }},
        {"GetRawChunkDataPtr", [&] { moved.GetRawChunkDataPtr(); }},
        {"GetRawChunkDataSize", [&] { moved.GetRawChunkDataSize(); }},
        {"GetChunkData", [&] { moved.GetChunkData(); }},
        {"operator[]", [&] { moved[0]; }},
        {"begin", [&] { moved.begin(); }},
        {"end", [&] { moved.end(); }},
        {"ToArray()", [&] { moved.ToArray(); }},
        {"ToArray(destination)", [&] { moved.ToArray(destination); }},
        {"ToBitmapData()", [&] { moved.ToBitmapData(); }},
        {"ToBitmapData(destination)", [&] { moved.ToBitmapData(destination); }},
        {"ToBitmap()", [&] { moved.ToBitmap(); }},
        {"ToBitmap(destination)", [&] { moved.ToBitmap(destination); }},
        {"ToTiff()", [&] { moved.ToTiff(); }},
        {"ToTiff(destination)", [&] { moved.ToTiff(destination); }},
        {"Save", [&] { moved.Save(path + ".raw"); }},
        {"SaveBitmap", [&] { moved.SaveBitmap(path + ".bmp"); }},
        {"SaveTiff", [&] { moved.SaveTiff(path + ".tiff"); }},
    };
    // Each call must raise InvalidOperationException with "Null buffer."; the member's name is
    // printed when a check fails.
    for (const auto& [name, call] : refused)
        EXPECT_EQ(Raised<VynUSB3::InvalidOperationException>(call), "Null buffer.") << name;
    // No destination-form call wrote a byte before refusing.
    EXPECT_EQ(std::count(destination.begin(), destination.end(), kUntouched),
              static_cast<std::ptrdiff_t>(destination.size()));
    // The handle that received the move still holds the frame.
    EXPECT_GT(frame.GetSize(), 0u);
}

TEST_F(HostFrame, AMovedFromHandleCopiesAssignsAndComparesSafely)
{
    const BufferPtr frame = std::move(*raw);
    BufferPtr& moved = *raw;

    // Copying a moved-from handle gives another empty handle that compares equal to it, and
    // unequal to a real frame from either side.
    const BufferPtr copy(moved);
    EXPECT_EQ(copy.GetSize(), 0u);
    EXPECT_TRUE(copy == moved);
    EXPECT_FALSE(moved == frame);
    EXPECT_FALSE(frame == moved);

    // target starts as a copy of the converted frame; assigning the empty handle to it leaves
    // target empty while converted keeps its bytes.
    BufferPtr target = *converted;
    target = moved;
    EXPECT_EQ(target.GetSize(), 0u);
    EXPECT_TRUE(target == moved);
    EXPECT_GT(converted->GetSize(), 0u);

    // Self-assignment through an alias must leave the handle empty, not break it.
    const BufferPtr& itself = moved;
    moved = itself;
    EXPECT_EQ(moved.GetSize(), 0u);
    // Moving from an already moved-from handle gives a handle with zero width.
    BufferPtr movedAgain = std::move(moved);
    EXPECT_EQ(movedAgain.GetWidth(), 0u);

    // Given a frame again, a moved-from handle is a whole handle.
    moved = frame;
    // The reassigned handle is equal to the frame and gives the same bytes.
    EXPECT_TRUE(moved == frame);
    EXPECT_EQ(moved.ToArray(), frame.ToArray());
}

} // namespace
