#pragma once

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// How a chunked transfer addresses its pieces: a FIFO window takes every
// piece at one address; memory (a list area) advances by each piece.
enum class ChunkAddressing { Fixed, Advancing };

// Moves `bytes` bytes as block transactions of at most the open camera's
// maximum block size each way (GetMaxWriteBlockBytes, GetMaxReadBlockBytes),
// so B bytes cost ceil(B / maxBlock) transactions; 0 bytes cost none.
//
// `done` counts the bytes of the pieces that completed, also when a later
// piece fails: that piece's transfer error ends the transfer unchanged, the
// earlier pieces already carried out. A camera whose packets leave no room
// for a block raises InvalidOperationException. Each piece is one
// transaction of the messenger; hold the device lock to keep them together.
void DeviceWriteChunked(IMessenger& device, uint32_t address, const uint8_t* source, size_t bytes,
                        ChunkAddressing addressing, size_t& done);
void DeviceReadChunked(IMessenger& device, uint32_t address, uint8_t* destination, size_t bytes,
                       ChunkAddressing addressing, size_t& done);

// The same without the count.
void DeviceWriteChunked(IMessenger& device, uint32_t address, const uint8_t* source, size_t bytes,
                        ChunkAddressing addressing);
void DeviceReadChunked(IMessenger& device, uint32_t address, uint8_t* destination, size_t bytes,
                       ChunkAddressing addressing);

} // namespace CVynUSB3
