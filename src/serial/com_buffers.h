#pragma once
// The shared transmit and receive buffers of every serial road. A reply
// always starts at byte 0 of g_ComRxBuffer because every send first empties it.
#include <cstddef>
#include <cstdint>

namespace velox {
inline constexpr size_t kComBufferSize = 4100;
inline constexpr size_t kComRxCapacity = 4096;  // what ComReceive fills at most
}  // namespace velox

extern uint8_t g_ComTxBuffer[velox::kComBufferSize];
extern uint32_t g_ComTxLength;
extern uint8_t g_ComRxBuffer[velox::kComBufferSize];
extern uint32_t g_ComRxCount;
