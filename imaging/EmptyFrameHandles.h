#pragma once

namespace CVynUSB3 {

class BufferPtr;
class BufferSharedPtr;

// The process-wide empty frame handles that stand for an absent frame. They
// exist from library load to unload (one step of the load order); asked for
// outside that time they raise "Out of memory.".
const BufferSharedPtr& EmptyBufferSharedPtr();
const BufferPtr& EmptyBufferPtr();

// The load-order step that builds and destroys them.
void StartEmptyFrameHandles();
void StopEmptyFrameHandles() noexcept;

} // namespace CVynUSB3
