/*
 * Builds sample firmware images and helper files that the upload dialog can load: each file is a
 * deterministic xorshift pattern seeded from a hash of its type or file name and a caller seed,
 * with a block of NUL-ended tag and value pairs copied inside it. The per-type table decides which
 * helper files exist and how long they are, using the offsets of helper_layout so each size meets
 * its type's minimum. BuildFirmwareImage converts and checks the caller's values before filling
 * the image, BuildHelperFiles adds the shared helpers to every set, and WriteBytes stores one
 * buffer on disk.
 */
#include "firmware/image_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include "dialog/upload_dlg.h"
#include "firmware/helper_layout.h"
#include "firmware/image_tags.h"
#include "platform/text_encoding.h"

namespace velox {

namespace {

// Helper file lengths by what their road reads.
// Logger road: preloader at 0xFA40, 928 boot block bytes at 0xFA60.
constexpr uint32_t kOffsetFileSize = kBootBlockOffset + kLoggerBootBlockLength;  // 0xFE00
// Handheld road: the boot block with its closing 0xFF fills the 1,000 bytes.
constexpr uint32_t kHandheldBootSize = kBootBlockOffset + kHandheldBootBlockMax - 1;
// Files sent whole (monitors, XMODEM loaders): small, so a run at 9600 baud stays short.
constexpr uint32_t kMonitorSize = 2048;
// Used only for the shared MONITOR8.DAT.
constexpr uint32_t kSubMonitorSize = 2000;
constexpr uint32_t kWholeBootSize = 8192;
constexpr uint32_t kOl8460BootSize = 4096;
constexpr uint32_t kArmBootLoaderSize = 4096;

// Logger files are 0xFE00 bytes; handheld boot files are 0xFA60 + 999 = 65095 bytes, so the
// closing 0xFF the road adds makes 1000 block bytes; types with zero sizes get no type-specific
// helper files.
constexpr SampleType kSampleTypes[] = {
    {.type = "OL7270", .deviceCode = DEV_OL7270, .identifier = "OL7270", .family = "7270", .revision = "",
     .bootSize = kOffsetFileSize, .preloadSize = kOffsetFileSize},
    {.type = "DA6140", .deviceCode = DEV_DA6140, .identifier = "DA6140", .family = "6140", .revision = "",
     .bootSize = kHandheldBootSize, .preloadSize = kMonitorSize},
    {.type = "OL9380_SUB", .deviceCode = DEV_OL9380_SUB, .identifier = "OL9380", .family = "9380 SUB",
     .revision = "", .bootSize = kOffsetFileSize, .preloadSize = kOffsetFileSize},
    {.type = "OL9380_DIG", .deviceCode = DEV_OL9380_DIG, .identifier = "OL9380", .family = "9380 MAIN",
     .revision = "", .bootSize = kOffsetFileSize, .preloadSize = kMonitorSize},
    {.type = "OP1730", .deviceCode = DEV_OP1730, .identifier = "OP1730", .family = "1730", .revision = "",
     .bootSize = kHandheldBootSize, .preloadSize = kMonitorSize},
    {.type = "OP6120", .deviceCode = DEV_OP6120, .identifier = "OP6120", .family = "6120", .revision = "",
     .bootSize = kHandheldBootSize, .preloadSize = kMonitorSize},
    {.type = "DE7280", .deviceCode = DEV_DE7280, .identifier = "DE7280", .family = "7280", .revision = "",
     .bootSize = kWholeBootSize, .preloadSize = kMonitorSize},
    {.type = "DA7280VARA", .deviceCode = DEV_DA7280VARA, .identifier = "DA7280VARA", .family = "7280",
     .revision = "PLUS", .bootSize = kWholeBootSize, .preloadSize = kMonitorSize},
    {.type = "ZO615r", .deviceCode = DEV_ZO615R, .identifier = "ZO615r", .family = "OH6150", .revision = "",
     .bootSize = 0, .preloadSize = 0},
    {.type = "RO613z", .deviceCode = DEV_RO613Z, .identifier = "RO613Z", .family = "613", .revision = "",
     .bootSize = 0, .preloadSize = 0},
    {.type = "RE418", .deviceCode = DEV_RE418, .identifier = "RE418", .family = "OrbitRange", .revision = "",
     .bootSize = 0, .preloadSize = 0},
    {.type = "OL8460", .deviceCode = DEV_OL8460, .identifier = "OL8460", .family = "8460", .revision = "",
     .bootSize = kOl8460BootSize, .preloadSize = 0},
};

// Shared files of the program folder (and, for "boot6140.dat", of the image folder).
struct SharedHelper {
    std::string_view name;
    std::string_view family;
    uint32_t size;
};
// These four files are added to every type's set, whatever its own sizes.
constexpr SharedHelper kSharedHelpers[] = {
    {.name = "MONITOR8.DAT", .family = "9380 SUB", .size = kSubMonitorSize},
    {.name = "boot6140.dat", .family = "6140", .size = kHandheldBootSize},
    {.name = "preload.dat", .family = "6140", .size = kMonitorSize},
    {.name = "ARMOL9380_DIG.DAT", .family = "9380 MAIN", .size = kArmBootLoaderSize},
};
// The ARM loader sample must stay below the two-board instrument's limit, and the handheld and
// logger sizes must fit the loader's own limits, or the build fails.
static_assert(kArmBootLoaderSize < kArmBootLoaderCapacity);
static_assert(kHandheldBootSize <= kHandheldFileLimit && kOffsetFileSize < kPreloadCapacity);

constexpr uint8_t kTagLead = '_';        // never produced by the pattern, so no tag appears by chance
constexpr uint8_t kTagLeadStandIn = '^';

uint32_t Fnv1a(std::string_view text, uint32_t seed)
{
    // The seed is mixed into the start value and each byte is folded in by xor and multiply; a
    // zero result becomes 1 because a zero xorshift state would only ever produce zeros.
    uint32_t hash = 2166136261u ^ seed;
    for (char c : text) hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash ? hash : 1;
}

// Deterministic filler: an xorshift sequence seeded by the file's role.
std::vector<uint8_t> Pattern(uint32_t size, std::string_view role, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = Fnv1a(role, seed);
    for (uint8_t& b : bytes) {
        // One 32-bit xorshift step with shifts 13, 17 and 5; only the top byte of each state
        // becomes a file byte.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
        if (b == kTagLead) b = kTagLeadStandIn;
    }
    return bytes;
}

// An empty value means TagBlock leaves the tag out.
struct Tag {
    TagField field;
    std::string value;  // code page 1252
};

// Each tag is written as its name, its value and a NUL, and a second NUL closes the block: names
// of 2 and 3 bytes with values of 4 and 5 bytes give 7 + 9 + 1 = 17 bytes, and an empty list gives
// one NUL.
std::vector<uint8_t> TagBlock(const std::vector<Tag>& tags)
{
    std::vector<uint8_t> block;
    for (const Tag& t : tags) {
        if (t.value.empty()) continue;
        block.insert(block.end(), t.field.tag.begin(), t.field.tag.end());
        block.insert(block.end(), t.value.begin(), t.value.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

// Places the tags well inside the data: at the preferred offset, or halfway
// through the room a short file leaves.
void PlaceTags(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& block, uint32_t preferred)
{
    // The file must be at least as long as the block; with 1000 bytes, a 40-byte block and a
    // preferred offset of 2000, room is 960 and the block lands at 480.
    const size_t room = bytes.size() - block.size();
    const size_t at = std::min<size_t>(preferred, room / 2);
    std::copy(block.begin(), block.end(), bytes.begin() + std::ptrdiff_t(at));
}

// Converts a value for its field; an error text when it does not fit.
std::string FieldValue(std::string_view utf8, const TagField& field, std::string& out)
{
    if (!Utf8ToCp1252(utf8, out))
        return "\"" + std::string(utf8) + "\" has characters outside code page 1252";
    // The width counts the closing NUL, so a width of 16 allows 15 value bytes, as the error text
    // says.
    if (out.size() >= field.width)
        return std::string(field.tag) + " value longer than " + std::to_string(field.width - 1) + " bytes";
    return {};
}

std::vector<uint8_t> HelperBytes(std::string_view name, std::string_view family, const std::string& version,
                                 uint32_t size, uint32_t seed)
{
    // The filler is seeded by the file name, so each helper gets its own pattern for the same
    // seed.
    std::vector<uint8_t> bytes = Pattern(size, name, seed);
    std::string familyValue(family), versionValue;
    // A version that cannot be converted falls back to kDefaultHelperVersion, and any version is
    // cut to fit its field, so helper files never fail to build.
    if (!Utf8ToCp1252(version, versionValue)) versionValue = kDefaultHelperVersion;
    versionValue.resize(std::min(versionValue.size(), kTagVersion.width - 1));
    PlaceTags(bytes,
              TagBlock({{kTagFamily, familyValue},
                        {kTagVersion, versionValue},
                        {kTagName, std::string(name)}}),
              kHelperTagOffset);
    return bytes;
}

}  // namespace

std::span<const SampleType> SampleTypes() { return kSampleTypes; }

const SampleType* FindSampleType(std::string_view type)
{
    for (const SampleType& t : kSampleTypes)
        if (t.type == type) return &t;
    return nullptr;
}

bool Utf8ToCp1252(std::string_view utf8, std::string& out)
{
    // The reverse of the display conversion, built from it so both always agree.
    static const std::map<std::string, char> reverse = [] {
        std::map<std::string, char> m;
        // Each byte 0x80 to 0xFF is converted forward once; should two bytes give the same text,
        // the higher one is kept.
        for (int b = 0x80; b <= 0xFF; ++b) m[Cp1252ToUtf8(std::string(1, char(b)))] = char(b);
        return m;
    }();
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t lead = uint8_t(utf8[i]);
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        // The lead byte sets the sequence length: 0xC0 and up two bytes, 0xE0 three, 0xF0 four,
        // while a continuation byte 0x80 to 0xBF gets length 1 and fails.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const auto it = reverse.find(std::string(utf8.substr(i, length)));
        // A sequence cut off at the end or without a code page byte fails the whole conversion;
        // out then holds only the part converted so far.
        if (length == 1 || i + length > utf8.size() || it == reverse.end()) return false;
        out += it->second;
        i += length;
    }
    return true;
}

std::string BuildFirmwareImage(const ImageSpec& request, std::vector<uint8_t>& bytes)
{
    // bytes is emptied first, so every error return leaves it empty.
    bytes.clear();
    const SampleType* type = FindSampleType(request.type);
    if (!type) return "unknown device type \"" + request.type + "\"";

    std::string version, name, build;
    // Without a name, type "OL7270" is labelled "OL7270 Testgerät".
    const std::string nameText = request.name.empty() ? std::string(type->type) + " Testgerät" : request.name;
    // The first value that fails conversion or its width ends the build with that error; the
    // converted texts land in version, name and build.
    for (auto [text, field, out] : {std::tuple{std::string_view(request.version), kTagVersion, &version},
                                    std::tuple{std::string_view(nameText), kTagName, &name},
                                    std::tuple{std::string_view(request.build), kTagBuild, &build}}) {
        if (std::string error = FieldValue(text, field, *out); !error.empty()) return error;
    }

    // Empty revision, version or build values are left out of the block by TagBlock.
    const std::vector<uint8_t> block = TagBlock({{kTagDeviceKennung, std::string(type->identifier)},
                                                 {kTagFamily, std::string(type->family)},
                                                 {kTagRev, std::string(type->revision)},
                                                 {kTagVersion, version},
                                                 {kTagName, name},
                                                 {kTagBuild, build}});
    // Room for the tags with plenty of data behind the last of them.
    const size_t minimum = block.size() * 2 + 16;
    // A 60-byte block, for example, needs at least 136 bytes.
    if (request.size < minimum)
        return "size " + std::to_string(request.size) + " too small for the tags (at least " +
               std::to_string(minimum) + " bytes)";
    if (request.size > kMaxImageSize)
        return "size " + std::to_string(request.size) + " above " + std::to_string(kMaxImageSize) + " bytes";

    // The filler is seeded by the type name, so equal requests give identical images.
    bytes = Pattern(request.size, type->type, request.seed);
    // The tags go to kSampleTagOffset, or halfway into the free room of a short image.
    PlaceTags(bytes, block, kSampleTagOffset);
    return {};
}

std::vector<HelperFile> BuildHelperFiles(const SampleType& type, const std::string& helperVersion, uint32_t seed)
{
    std::vector<HelperFile> files;
    const std::string typeText(type.type);
    // The names follow the BOOT and PRELOAD pattern that LoadDeviceHelpers opens; a zero size
    // skips the file.
    if (type.bootSize) {
        const std::string name = "BOOT" + typeText + ".DAT";
        files.push_back({name, HelperBytes(name, type.family, helperVersion, type.bootSize, seed)});
    }
    if (type.preloadSize) {
        const std::string name = "PRELOAD" + typeText + ".DAT";
        files.push_back({name, HelperBytes(name, type.family, helperVersion, type.preloadSize, seed)});
    }
    // The files come in this order: type boot file, type preload file, then the shared files.
    for (const SharedHelper& shared : kSharedHelpers)
        files.push_back({std::string(shared.name),
                         HelperBytes(shared.name, shared.family, helperVersion, shared.size, seed)});
    return files;
}

std::string WriteBytes(const std::string& path, std::span<const uint8_t> bytes)
{
    // The file is created or truncated; if it cannot be opened, the error text carries errno's
    // message.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // Checking the stream after close also catches write errors; an empty string means success.
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace velox
