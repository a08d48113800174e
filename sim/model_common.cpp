/*
 * Holds what the models share: the profile lookup, the settings built from a profile with the
 * options laid over it, the 8-bit sum and XOR, hex text for messages, the command counter and the
 * DLE clock frame. DleFrameLength tells the framing when a clock frame is complete. ParseDleClock
 * then unstuffs it with UnstuffDle, checks its size, XOR and "PD"/"T" markers, and range-checks
 * the fields through ClockInRange. ParseHandheldClock reads the handheld's fixed eight-byte frame
 * and uses the same range check.
 */
#include "sim/model_common.h"

#include <cstdio>

namespace velox::sim {

const ModelProfile* FindProfile(std::string_view name)
{
    // Names must match exactly; an unknown name gives nullptr.
    for (const ModelProfile& p : kModelProfiles)
        if (p.name == name) return &p;
    return nullptr;
}

ModelSettings SettingsFor(const ModelProfile& profile, const ModelOptions& options)
{
    // Each option replaces the profile's value only when it is set; times turn from ms into µs in
    // 64 bits, so 1500 ms becomes 1500000.
    return {
        .cpuId = options.cpuId.value_or(profile.cpuId),
        .bootAck = profile.bootAck,
        .loaderBaud = options.loaderBaud.value_or(profile.loaderBaud),
        .normalBaud = options.normalBaud.value_or(profile.normalBaud),
        .eraseUs = uint64_t(options.eraseMs.value_or(profile.eraseMs)) * 1000,
        .writeUs = uint64_t(options.writeMs.value_or(profile.writeMs)) * 1000,
        .restartUs = uint64_t(options.restartMs.value_or(profile.restartMs)) * 1000,
    };
}

uint8_t Sum8(const uint8_t* data, size_t n)
{
    uint8_t sum = 0;
    // Wraps modulo 256: 0x80 plus 0x90 gives 0x10.
    for (size_t k = 0; k < n; ++k) sum = uint8_t(sum + data[k]);
    return sum;
}

uint8_t Xor8(const uint8_t* data, size_t n)
{
    uint8_t x = 0;
    for (size_t k = 0; k < n; ++k) x ^= data[k];
    return x;
}

std::string HexByte(uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

std::string HexAddress(uint32_t a)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", a);
    return text;
}

bool SumTrails(const std::vector<uint8_t>& frame)
{
    // An empty frame fails; a one-byte frame passes only when that byte is 0x00, since the sum of
    // no bytes is 0.
    return !frame.empty() && Sum8(frame.data(), frame.size() - 1) == frame.back();
}

uint16_t CommandCounter(const std::vector<uint8_t>& frame)
{
    // Little-endian in bytes 1 and 2: 0x04 0x02 0x01 gives 0x0102 = 258; fewer than three bytes
    // give 0.
    return frame.size() >= 3 ? uint16_t(frame[1] | frame[2] << 8) : 0;
}

namespace {
// No clock frame comes near this; a longer run of bytes is not one.
constexpr size_t kDleFrameMaxBytes = 64;
}  // namespace

size_t DleFrameLength(const std::vector<uint8_t>& frame)
{
    // Starts after the opening DLE, and a DLE that is the last byte so far waits for the next one.
    // Example: 10 41 10 10 42 10 03 skips the stuffed pair at 2 and 3 and returns 7 at the DLE
    // ETX.
    for (size_t i = 1; i + 1 < frame.size(); ++i) {
        if (frame[i] != kDle) continue;
        if (frame[i + 1] == kDle) {
            ++i;  // a stuffed data byte 0x10
            continue;
        }
        return i + 2;  // DLE ETX ends the frame; DLE and anything else is judged as wrong
    }
    // With no close yet, a run of 64 bytes or more is handed over whole for judging, and shorter
    // runs keep waiting.
    return frame.size() >= kDleFrameMaxBytes ? frame.size() : 0;
}

namespace {

// The bytes between the opening DLE and the closing DLE ETX, unstuffed;
// nullopt when the frame is not built that way.
std::optional<std::vector<uint8_t>> UnstuffDle(const std::vector<uint8_t>& frame, std::string* why)
{
    if (frame.size() < 4 || frame.front() != kDle || frame[frame.size() - 2] != kDle || frame.back() != kEtx) {
        *why = "not closed by DLE ETX";
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    // Stops before the closing DLE ETX; each doubled DLE becomes one 0x10.
    for (size_t i = 1; i + 2 < frame.size(); ++i) {
        if (frame[i] == kDle) {
            if (frame[i + 1] != kDle) {
                *why = "a single DLE followed by " + HexByte(frame[i + 1]);
                return std::nullopt;
            }
            ++i;
        }
        data.push_back(frame[i]);
    }
    return data;
}

bool ClockInRange(const ClockSetting& c)
{
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour <= 23 && c.minute <= 59 &&
           c.second <= 59;
}

}  // namespace

std::optional<ClockSetting> ParseDleClock(const std::vector<uint8_t>& frame, std::string* why)
{
    const std::optional<std::vector<uint8_t>> data = UnstuffDle(frame, why);
    if (!data) return std::nullopt;
    constexpr size_t kPayloadBytes = 10;
    // After unstuffing there must be 10 payload bytes and one XOR check byte.
    if (data->size() != kPayloadBytes + 1) {
        *why = "carries " + std::to_string(data->size()) + " bytes; a date and time take 10 and a check byte";
        return std::nullopt;
    }
    const std::vector<uint8_t>& d = *data;
    uint8_t check = 0;
    for (size_t k = 0; k < kPayloadBytes; ++k)
        if (d[k] != kDle) check ^= d[k];
    if (check != d[kPayloadBytes]) {
        *why = "check byte " + HexByte(d[kPayloadBytes]) + ", expected " + HexByte(check);
        return std::nullopt;
    }
    if (d[0] != 'P' || d[1] != 'D' || d[6] != 'T') {
        *why = "not a \"PD\" date and \"T\" time";
        return std::nullopt;
    }
    // Layout: 'P' 'D' day month, year high byte then low byte, 'T' hour minute second; 0x07 then
    // 0xD0 make the year 2000.
    const ClockSetting c{.year = d[4] << 8 | d[5], .month = d[3], .day = d[2], .hour = d[7], .minute = d[8],
                         .second = d[9]};
    if (!ClockInRange(c)) {
        *why = "date or time out of range";
        return std::nullopt;
    }
    return c;
}

std::optional<ClockSetting> ParseHandheldClock(const std::vector<uint8_t>& frame, std::string* why)
{
    // Needs exactly eight bytes with a trailing sum; a wrong size also gets the sum message.
    if (frame.size() != 8 || !SumTrails(frame)) {
        *why = "sum byte " + HexByte(frame.back()) + ", expected " + HexByte(Sum8(frame.data(), frame.size() - 1));
        return std::nullopt;
    }
    // The year byte counts from 2000, so 0x0A gives 2010.
    const ClockSetting c{.year = 2000 + frame[3], .month = frame[2], .day = frame[1], .hour = frame[4],
                         .minute = frame[5], .second = frame[6]};
    if (!ClockInRange(c)) {
        *why = "date or time out of range";
        return std::nullopt;
    }
    return c;
}

}  // namespace velox::sim
