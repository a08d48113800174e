#pragma once
// The DLE/ETX frame of the clock command: DLE, the payload with every DLE
// doubled, an XOR check byte (doubled when it is DLE itself), DLE ETX.
// Built by pure functions so the bytes can be checked without a port.
#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

namespace velox {

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr size_t kDateTimePayloadSize = 10;

// The stuffed frame of a payload.
std::vector<uint8_t> MakeDleFrame(std::span<const uint8_t> payload);

// The date and time payload of the clock command:
// 'P' 'D' day month year-high year-low 'T' hour minute second.
std::array<uint8_t, kDateTimePayloadSize> MakeDateTimePayload(const std::tm& local);

}  // namespace velox

// Builds the frame into g_ComTxBuffer and sets g_ComTxLength; returns the
// length. A payload whose frame would not fit the buffer builds nothing and
// returns 0.
uint32_t BuildDleFrame(const uint8_t* payload, uint32_t length);
