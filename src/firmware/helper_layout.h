#pragma once
// Where the serial roads read their helper files (boot and preload files),
// and how long a helper file must be for the road of a device type. The
// file writer of the sample images builds its files from the same numbers.
#include <cstdint>
#include <span>
#include <string>

namespace velox {

// The 32-byte boot header (handheld and two-board roads) and the preloader
// (logger road) lie at this offset of their file.
inline constexpr uint32_t kBootHeaderOffset = 0xFA40;
inline constexpr uint32_t kBootHeaderLength = 32;
// The boot block follows the header.
inline constexpr uint32_t kBootBlockOffset = 0xFA60;
// The logger road sends exactly this many boot block bytes.
inline constexpr uint32_t kLoggerBootBlockLength = 0x3A0;  // 928
// The handheld road sends at most this many, its closing 0xFF included.
inline constexpr uint32_t kHandheldBootBlockMax = 1000;
// The ARM boot loader of the two-board instrument must be smaller than this.
inline constexpr uint32_t kArmBootLoaderCapacity = 20000;

// Smallest boot and preload files the road of a device type can work with
// (0: the file is not read for that type).
struct HelperRequirement {
    uint32_t deviceCode;
    uint32_t minBootSize;
    uint32_t minPreloadSize;
};

std::span<const HelperRequirement> HelperRequirements();
// The requirement of a device type; all zero for a type without helper files.
HelperRequirement HelperRequirementFor(uint32_t deviceCode);
// Smallest "boot6140.dat" the handheld read-back can send.
inline constexpr uint32_t kHandheldBootMinSize = kBootBlockOffset + 1;

// Texts for file faults that the message catalogue has no entry for
// (language 0 German, 1 English).
std::string HelperTooShortText(int language, const std::string& path, uint32_t size, uint32_t needed);
std::string EmptyImageText(int language, const std::string& path);
std::string ShortReadText(int language, const std::string& path, uint32_t read, uint32_t expected);

}  // namespace velox
