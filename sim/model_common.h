#pragma once
// Pieces the instrument models share: the per-type defaults, checksums, the
// loader's power-on listening and the DLE clock frame of the running firmware.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/instrument_model.h"

namespace velox::sim {

// What sets one instrument type apart.
struct ModelProfile {
    std::string_view name;
    bool handheld;         // the handheld family's loader and monitor, else the loggers'
    uint8_t cpuId;         // the loader's answer to the wake-up byte
    uint8_t bootAck;       // the answer to a good boot block
    uint32_t loaderBaud;   // 0: the loader takes the rate of the wake-up byte
    uint32_t normalBaud;   // the running firmware's rate
    uint32_t flashBytes;
    uint32_t eraseMs;      // whole flash
    uint32_t writeMs;      // one 16 KiB block or sector
    uint32_t restartMs;    // from the reset's ACK to the firmware's first byte
};

inline constexpr ModelProfile kModelProfiles[] = {
    {.name = "OL7270", .handheld = false, .cpuId = 0xB5, .bootAck = 0xAA, .loaderBaud = 57600, .normalBaud = 38400,
     .flashBytes = 0x100000, .eraseMs = 1500, .writeMs = 60, .restartMs = 1000},
    {.name = "OL9380_SUB", .handheld = false, .cpuId = 0xC5, .bootAck = 0xBB, .loaderBaud = 57600, .normalBaud = 9600,
     .flashBytes = 0x100000, .eraseMs = 1500, .writeMs = 60, .restartMs = 1000},
    {.name = "DA6140", .handheld = true, .cpuId = 0xB5, .bootAck = 0xAA, .loaderBaud = 0, .normalBaud = 9600,
     .flashBytes = 0x80000, .eraseMs = 1500, .writeMs = 150, .restartMs = 0},
    {.name = "OP6120", .handheld = true, .cpuId = 0xB5, .bootAck = 0xAA, .loaderBaud = 0, .normalBaud = 9600,
     .flashBytes = 0x80000, .eraseMs = 1500, .writeMs = 150, .restartMs = 0},
    {.name = "OP1730", .handheld = true, .cpuId = 0xB5, .bootAck = 0xAA, .loaderBaud = 0, .normalBaud = 9600,
     .flashBytes = 0x80000, .eraseMs = 1500, .writeMs = 150, .restartMs = 0},
};

const ModelProfile* FindProfile(std::string_view name);

// The type's values with the options' choices laid over them.
struct ModelSettings {
    uint8_t cpuId;
    uint8_t bootAck;
    uint32_t loaderBaud;
    uint32_t normalBaud;
    uint64_t eraseUs;
    uint64_t writeUs;
    uint64_t restartUs;
};
ModelSettings SettingsFor(const ModelProfile& profile, const ModelOptions& options);

inline constexpr uint32_t kBlockBytes = 16384;  // one flash block (logger) or sector (handheld)
inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kEtx = 0x03;

uint8_t Sum8(const uint8_t* data, size_t n);
uint8_t Xor8(const uint8_t* data, size_t n);
std::string HexByte(uint8_t b);
std::string HexAddress(uint32_t a);

// A frame whose last byte is the 8-bit sum of the ones before it.
bool SumTrails(const std::vector<uint8_t>& frame);
// A four-byte command frame: command, counter low, counter high, sum.
uint16_t CommandCounter(const std::vector<uint8_t>& frame);

// The length of a DLE frame once its closing DLE ETX is in (0: not yet).
size_t DleFrameLength(const std::vector<uint8_t>& frame);

// The date and time of a DLE clock frame ("PD" date, "T" time); the reason
// in *why when the frame is wrong.
std::optional<ClockSetting> ParseDleClock(const std::vector<uint8_t>& frame, std::string* why);
// The handheld clock frame: 0x05, day, month, year - 2000, hour, minute, second, sum.
std::optional<ClockSetting> ParseHandheldClock(const std::vector<uint8_t>& frame, std::string* why);

// The models behind MakeModel.
std::shared_ptr<InstrumentModel> MakeLoggerModel(const ModelProfile& profile, const ModelOptions& options);
std::shared_ptr<InstrumentModel> MakeHandheldModel(const ModelProfile& profile, const ModelOptions& options);

}  // namespace velox::sim
