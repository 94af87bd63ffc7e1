/*
 * Splits large register transfers into block transactions no bigger than the messenger allows.
 * Both directions share InPieces, which works out each piece's address and length and passes them
 * to a lambda that calls WriteBlock or ReadBlock. The overloads without done only discard the
 * count.
 */
#include "device/ChunkedTransfer.h"

#include "core/Exception.h"
#include "device/IMessenger.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

size_t RequireBlockRoom(uint32_t maxBlock)
{
    // A zero block size would make the piece loop advance by zero bytes forever.
    if (maxBlock == 0)
        throw InvalidOperationException(L"The camera's control packets leave no room for a data block.");
    return maxBlock;
}

// Runs `piece(address, offset, length)` over [0, bytes) in pieces of at most
// maxBlock, counting completed bytes in `done`.
template <class Piece>
void InPieces(uint32_t address, size_t bytes, size_t maxBlock, ChunkAddressing addressing, size_t& done,
              Piece&& piece)
{
    done = 0;
    while (done < bytes) {
        const size_t length = std::min(maxBlock, bytes - done);
        // 32-bit register addresses wrap as the camera's do.
        const uint32_t at = addressing == ChunkAddressing::Advancing ? address + static_cast<uint32_t>(done) : address;
        piece(at, done, length);
        // Updated only after the piece returns, so an exception leaves done at the bytes already
        // moved.
        done += length;
    }
}

} // namespace

void DeviceWriteChunked(IMessenger& device, uint32_t address, const uint8_t* source, size_t bytes,
                        ChunkAddressing addressing, size_t& done)
{
    done = 0;
    // Empty transfers return before the block size is queried, so they touch no endpoint.
    if (source == nullptr || bytes == 0)
        return;
    const size_t maxBlock = RequireBlockRoom(device.GetMaxWriteBlockBytes());
    InPieces(address, bytes, maxBlock, addressing, done, [&](uint32_t at, size_t offset, size_t length) {
        device.WriteBlock(at, source + offset, length);
    });
}

void DeviceReadChunked(IMessenger& device, uint32_t address, uint8_t* destination, size_t bytes,
                       ChunkAddressing addressing, size_t& done)
{
    done = 0;
    if (destination == nullptr || bytes == 0)
        return;
    const size_t maxBlock = RequireBlockRoom(device.GetMaxReadBlockBytes());
    InPieces(address, bytes, maxBlock, addressing, done, [&](uint32_t at, size_t offset, size_t length) {
        device.ReadBlock(destination + offset, at, length);
    });
}

void DeviceWriteChunked(IMessenger& device, uint32_t address, const uint8_t* source, size_t bytes,
                        ChunkAddressing addressing)
{
    size_t done = 0;
    DeviceWriteChunked(device, address, source, bytes, addressing, done);
}

void DeviceReadChunked(IMessenger& device, uint32_t address, uint8_t* destination, size_t bytes,
                       ChunkAddressing addressing)
{
    size_t done = 0;
    DeviceReadChunked(device, address, destination, bytes, addressing, done);
}

} // namespace CVynUSB3
