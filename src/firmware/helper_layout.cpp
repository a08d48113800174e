/*
 * Turns the helper file offsets into the minimum boot and preload file sizes each device type's
 * road needs, looks a device code up in that table and builds the German or English fault texts
 * that the message catalogue has no entry for.
 */
#include "firmware/helper_layout.h"

#include <cstdio>

#include "dialog/upload_dlg.h"

namespace velox {

namespace {

// Logger road: the preloader at 0xFA40 and 928 boot block bytes at 0xFA60.
constexpr uint32_t kLoggerPreloadMin = kBootHeaderOffset + kBootHeaderLength;
// The logger preload file must reach the end of the 32-byte preloader, 0xFA40 + 32 = 0xFA60, and
// its boot file must hold all 928 block bytes, 0xFA60 + 0x3A0 = 0xFE00.
constexpr uint32_t kLoggerBootMin = kBootBlockOffset + kLoggerBootBlockLength;
// Handheld and two-board roads: the header and at least one boot block byte;
// their preload file is a monitor sent from its start.
constexpr uint32_t kHeaderBootMin = kBootBlockOffset + 1;

// Header-road types need 0xFA61 bytes, one block byte past the header; the lookup returns the
// first entry with a matching code, so a second entry for the same code would never be used.
constexpr HelperRequirement kRequirements[] = {
    {.deviceCode = DEV_OL7270, .minBootSize = kLoggerBootMin, .minPreloadSize = kLoggerPreloadMin},
    {.deviceCode = DEV_OL9380_SUB, .minBootSize = kLoggerBootMin, .minPreloadSize = kLoggerPreloadMin},
    {.deviceCode = DEV_OL9380_DIG, .minBootSize = kHeaderBootMin, .minPreloadSize = 1},
    {.deviceCode = DEV_DA6140, .minBootSize = kHeaderBootMin, .minPreloadSize = 1},
    {.deviceCode = DEV_OP1730, .minBootSize = kHeaderBootMin, .minPreloadSize = 1},
    {.deviceCode = DEV_OP6120, .minBootSize = kHeaderBootMin, .minPreloadSize = 1},
    // Whole files sent by XMODEM or by the OL8460 loader.
    {.deviceCode = DEV_DE7280, .minBootSize = 1, .minPreloadSize = 1},
    {.deviceCode = DEV_DA7280VARA, .minBootSize = 1, .minPreloadSize = 1},
    {.deviceCode = DEV_OL8460, .minBootSize = 1, .minPreloadSize = 0},
};

// Any language value other than 1 gives the German texts.
bool English(int language) { return language == 1; }

}  // namespace

std::span<const HelperRequirement> HelperRequirements() { return kRequirements; }

HelperRequirement HelperRequirementFor(uint32_t deviceCode)
{
    for (const HelperRequirement& r : kRequirements)
        if (r.deviceCode == deviceCode) return r;
    // An unknown code keeps its own value with both minimums 0, so any file length passes for it.
    return {deviceCode, 0, 0};
}

std::string HelperTooShortText(int language, const std::string& path, uint32_t size, uint32_t needed)
{
    char numbers[96];
    // Size 100 and needed 0xFE00 give " (100 bytes, at least 65024 needed)" in English, well
    // inside the 96-byte buffer.
    std::snprintf(numbers, sizeof numbers,
                  English(language) ? " (%u bytes, at least %u needed)" : " (%u Bytes, mindestens %u nötig)",
                  size, needed);
    return (English(language) ? "File too short for this device type: "
                              : "Datei zu kurz für diesen Gerätetyp: ") +
           path + numbers;
}

std::string EmptyImageText(int language, const std::string& path)
{
    return (English(language) ? "File is empty: " : "Datei ist leer: ") + path;
}

std::string ShortReadText(int language, const std::string& path, uint32_t read, uint32_t expected)
{
    char numbers[96];
    std::snprintf(numbers, sizeof numbers,
                  English(language) ? " (%u of %u bytes read)" : " (%u von %u Bytes gelesen)", read, expected);
    return (English(language) ? "File could not be read completely: "
                              : "Datei konnte nicht vollständig gelesen werden: ") +
           path + numbers;
}

}  // namespace velox
