#pragma once
// Frames of the logger road (OL7270 and the OL9380 SUB board) and the
// accepted CPU identifier rows. Every function here takes values and returns
// bytes or a verdict; the road only sends and waits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "firmware/helper_layout.h"
#include "sequencer/cpu_ids.h"
#include "serial/com_link.h"

namespace velox {

// ---- command bytes --------------------------------------------------------
inline constexpr uint8_t kLoggerWakeUp = 0x00;
inline constexpr uint8_t kLoggerCmdData = 0x01;          // OL7270 data frame and SUB block header
inline constexpr uint8_t kLoggerCmdProgramBlock = 0x02;
inline constexpr uint8_t kLoggerCmdErase = 0x04;
inline constexpr uint8_t kLoggerCmdMonitorStart = 0x06;
inline constexpr uint8_t kLoggerCmdReset = 0x09;
inline constexpr uint8_t kLoggerCmdSub0A = 0x0A;
inline constexpr uint8_t kLoggerCmdSerialNumber = 0x1A;

// ---- replies -------------------------------------------------------------
inline constexpr uint8_t kPreloaderReply = 0x03;
inline constexpr uint8_t kOl7270BootReply = 0xAA;
inline constexpr uint8_t kSubBootReply = 0xBB;
// The serial number reply: ACK, then four bytes, least significant first.
inline constexpr size_t kSerialNumberReplyLength = 5;

// ---- where the helper files hold their loaders ----------------------------
inline constexpr uint32_t kPreloaderOffset = kBootHeaderOffset;
inline constexpr uint32_t kPreloaderLength = kBootHeaderLength;
inline constexpr uint32_t kBootBlockLength = kLoggerBootBlockLength;

// ---- frame sizes ---------------------------------------------------------
inline constexpr size_t kCommandFrameLength = 4;
inline constexpr size_t kOl7270MaxData = 250;        // data bytes of one OL7270 frame
inline constexpr size_t kOl7270DataOverhead = 5;     // command, counter, count, sum
inline constexpr size_t kSubMonitorChunk = 250;      // monitor bytes of one SUB block
inline constexpr size_t kSubFirmwareChunk = 1024;    // firmware bytes of one SUB block
// Programming goes in blocks of this size (a smaller one in demo mode).
inline constexpr uint32_t kProgramBlockSize = 16384;
inline constexpr uint32_t kDemoProgramBlockSize = 2048;
inline constexpr uint32_t kDemoImageSize = 8192;

// A 4-byte command frame: command, counter low, counter high, 8-bit sum of the three.
std::array<uint8_t, kCommandFrameLength> BuildCommandFrame(uint8_t command, uint16_t counter);

// The counter as carried in frame headers: its two low bytes (it runs below
// zero for images of more than one program block).
constexpr uint16_t FrameCounterBytes(int counter) { return static_cast<uint16_t>(counter); }

// The frame counter at the start of a programming phase: whole program blocks of the image.
constexpr int InitialFrameCounter(uint32_t imageSize) { return int(imageSize / kProgramBlockSize); }

// OL7270 data frame into out: 0x01, counter low, counter high, n, n bytes, the
// 8-bit sum of all preceding bytes. Returns the frame length, 0 when data is
// empty or longer than 250 bytes or out is too small.
size_t BuildOl7270DataFrame(std::span<uint8_t> out, uint16_t counter, std::span<const uint8_t> data);

// SUB board block data into out: the bytes, then their XOR. Returns the
// length, 0 when data is empty or out is too small.
size_t BuildBlockDataFrame(std::span<uint8_t> out, std::span<const uint8_t> data);

// How many bytes the next frame carries from position: at most maxChunk, never
// past end, and never across a multiple of boundary (0: no boundary).
size_t NextChunkLength(size_t position, size_t end, size_t maxChunk, uint32_t boundary);

// The slice [offset, offset + length) of a file of size bytes, or nullopt when
// the file is shorter than that: a loader is never read past the file's data.
std::optional<std::span<const uint8_t>> FileSlice(const uint8_t* data, uint32_t size,
                                                  uint32_t offset, uint32_t length);

// The serial number in reply bytes 1..4 (least significant first), or nullopt
// when the reply is shorter than that.
std::optional<uint32_t> SerialNumberFromReply(std::span<const uint8_t> reply);

}  // namespace velox
