#pragma once
// Frames of the handheld ROM loader and monitor, and of the CPU identifier
// check that the handheld and logger roads share. Each frame is built by one
// pure function from values; the roads only send and wait.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "firmware/helper_layout.h"
#include "serial/com_link.h"

namespace velox::handheld {

inline constexpr uint8_t kBootAck = 0xAA;        // the ROM loader took the boot block
inline constexpr uint8_t kBootEndMark = 0xFF;    // sent behind the boot data

inline constexpr uint32_t kSectorSize = 16384;    // flash sector of the handhelds
using velox::kBootHeaderOffset;
using velox::kBootBlockOffset;
inline constexpr uint32_t kBootHeaderSize = kBootHeaderLength;
inline constexpr uint32_t kBootBlockMax = kHandheldBootBlockMax;  // the end mark included
inline constexpr uint32_t kMonitorBlockMax = 244; // preload bytes in one monitor block

inline constexpr uint32_t kReadBlockSize = 512;
inline constexpr uint32_t kReadReplySize = 1 + kReadBlockSize + 1;  // ACK, data, sum
inline constexpr uint32_t kReadbackSize = 0x80000;                  // 512 KiB of program memory

using Frame = std::vector<uint8_t>;

// 8-bit sum of the bytes.
uint8_t Sum8(std::span<const uint8_t> bytes);

Frame WakeUpFrame();
// The 32 bytes of the boot slot from 0xFA40 (fewer when the slot is shorter).
Frame BootHeaderFrame(std::span<const uint8_t> boot);
// The boot slot from 'offset' on, followed by the end mark 0xFF, at most
// 1,000 bytes in all (a longer rest is cut and then carries no end mark).
// The end mark is part of the frame, never written into the slot. Empty when
// 'offset' lies behind the data.
Frame BootBlockFrame(std::span<const uint8_t> boot, uint32_t offset);
// 0x01 0x30 pos.hi pos.lo n data... -sum (the frame sums to 0).
Frame MonitorBlockFrame(uint16_t position, std::span<const uint8_t> data);
Frame MonitorStartFrame();
Frame EraseFrame();
// 0x01 pos.lo (pos - sector*16384).hi n.lo n.hi data... sum
Frame DataBlockFrame(uint32_t position, uint8_t sector, std::span<const uint8_t> data);
Frame ProgramSectorFrame(uint8_t sector);
// 0x05 day month year-2000 hour minute second sum
Frame ClockFrame(const std::tm& time);
// 0x03 addr[16..23] addr[0..7] addr[8..15] 0x00 0x02 sum
Frame ReadRequestFrame(uint32_t address);

// Bytes of the next data block from 'position': at most 'blockSize', never
// past the image end, never across a sector boundary.
uint32_t DataBlockLength(uint32_t position, uint32_t imageSize, uint32_t blockSize);
// Bytes of the next monitor block from 'position'.
uint32_t MonitorBlockLength(uint32_t position, uint32_t preloadSize);

// A read reply: ACK, 512 data bytes, the sum of the 513 bytes before it.
bool IsValidReadReply(std::span<const uint8_t> reply);

// "%A, %d. %B %Y (%H:%M:%S)" with the C locale's day and month names.
std::string FormatUpdateTime(const std::tm& time);

}  // namespace velox::handheld
