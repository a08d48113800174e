#pragma once
// Sample firmware images and helper files for every device type: deterministic
// content with the identification tags that make an image match its type, and
// helper files long enough for the offsets their road reads. Used by
// veloxload-mkimage, the simulators' tests and the road tests.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velox {

// How the sample files of one device type identify themselves, and how long
// its boot and preload files are (0: the type has no such file).
struct SampleType {
    std::string_view type;        // the device-type text ("OL7270")
    uint32_t deviceCode;
    std::string_view identifier;  // "_PV_DeviceKennung:" value, empty for none
    std::string_view family;      // "_PV_Family:" value, empty for none
    std::string_view revision;    // "_PV_Rev:" value, empty for none
    uint32_t bootSize;
    uint32_t preloadSize;
};

std::span<const SampleType> SampleTypes();
const SampleType* FindSampleType(std::string_view type);

inline constexpr uint32_t kDefaultImageSize = 65536;
inline constexpr uint32_t kMaxImageSize = 64u << 20;   // a sample may exceed any slot, for tests
inline constexpr const char* kDefaultImageVersion = "1.00";
inline constexpr const char* kDefaultHelperVersion = "1.2a";
// Where the tags of a sample begin, when the file is long enough.
inline constexpr uint32_t kSampleTagOffset = 0x200;
inline constexpr uint32_t kHelperTagOffset = 0x40;

struct ImageSpec {
    std::string type;
    uint32_t size = kDefaultImageSize;
    std::string version = kDefaultImageVersion;  // UTF-8; stored as code page 1252
    std::string name;                            // empty: the type text + " Testgerät"
    std::string build;                           // empty: no build tag
    uint32_t seed = 1;
};

// Builds a firmware image; returns an error text (empty on success).
std::string BuildFirmwareImage(const ImageSpec& request, std::vector<uint8_t>& bytes);

struct HelperFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The files of the program folder the type needs ("BOOT"/"PRELOAD" + type +
// ".DAT"), followed by the shared ones ("MONITOR8.DAT", "boot6140.dat",
// "preload.dat", "ARMOL9380_DIG.DAT"), each with a version tag.
std::vector<HelperFile> BuildHelperFiles(const SampleType& type, const std::string& helperVersion,
                                         uint32_t seed = 1);

// Text in code page 1252; false when a character has no place there.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);

// Writes bytes to a file; returns an error text (empty on success).
std::string WriteBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace velox
