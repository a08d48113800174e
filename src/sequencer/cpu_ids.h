#pragma once
// The first reply to the wake-up byte names the loader's CPU; the handheld
// and logger roads accept it only from the CPUs their device type carries.
#include <array>
#include <cstdint>
#include <span>

namespace velox {

// One row per device code (row 0 stands for the OL7270), at most three bytes a row.
struct CpuIdRow {
    uint8_t count;
    std::array<uint8_t, 3> bytes;
    constexpr std::span<const uint8_t> Bytes() const { return {bytes.data(), count}; }
};

inline constexpr std::array<CpuIdRow, 13> kCpuIdRows{{
    {.count = 2, .bytes = {0xB5, 0xD5, 0}},  // 0 OL7270
    {.count = 2, .bytes = {0xB5, 0xD5, 0}},  // 1 DA6140
    {.count = 1, .bytes = {0xC5, 0, 0}},     // 2 OL9380_SUB
    {.count = 1, .bytes = {0x00, 0, 0}},     // 3 OL9380_DIG
    {.count = 2, .bytes = {0xB5, 0xD5, 0}},  // 4 OP1730
    {.count = 2, .bytes = {0xB5, 0xD5, 0}},  // 5 OP6120
    {.count = 0, .bytes = {0, 0, 0}},        // 6 not assigned
    {.count = 0, .bytes = {0, 0, 0}},        // 7 DE7280
    {.count = 1, .bytes = {0x79, 0, 0}},     // 8 ZO615r
    {.count = 1, .bytes = {0x79, 0, 0}},     // 9 RO613z
    {.count = 0, .bytes = {0, 0, 0}},        // 10 OL8460
    {.count = 1, .bytes = {0x79, 0, 0}},     // 11 RE418
    {.count = 1, .bytes = {0x00, 0, 0}},     // 12 DA7280VARA
}};

// The accepted bytes of a device code; empty for a code without a row.
std::span<const uint8_t> AcceptedCpuIds(uint32_t deviceCode);
bool IsAcceptedCpuId(uint32_t deviceCode, uint8_t reply);

}  // namespace velox
