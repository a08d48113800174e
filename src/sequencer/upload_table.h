#pragma once
// How Upload sets the serial line and what it asks the user, per device code.
#include <cstdint>

#include "dialog/upload_dlg.h"
#include "serial/serial_port.h"

namespace velox {

// The baud list entry SelectDefaultBaud chose stays selected.
inline constexpr int kDefaultBaudEntry = -1;
// RTS raised after the "switch off" prompt is held this long before the road starts.
inline constexpr uint32_t kRtsSettleMs = 600;

struct UploadLinkRow {
    uint32_t deviceCode;
    int baudEntry;           // baud list entry (0 9600 .. 4 115200) or kDefaultBaudEntry
    uint8_t parity;          // NOPARITY or EVENPARITY
    int promptTextId;        // 2000 "restart" or 2036 "switch off"
    const char* promptText;  // shown instead of the catalogue text, or nullptr
    // false: RTS is raised before the prompt and dropped after OK;
    // true: RTS is raised after OK and held kRtsSettleMs.
    bool rtsAfterPrompt;
};

inline constexpr int kPromptRestart = 2000;
inline constexpr int kPromptSwitchOff = 2036;

inline constexpr UploadLinkRow kUploadLinks[] = {
    {.deviceCode = DEV_OL7270, .baudEntry = 3, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_OL9380_SUB, .baudEntry = 3, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_OL9380_DIG, .baudEntry = 3, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_DA6140, .baudEntry = 4, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_OP1730, .baudEntry = 4, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_OP6120, .baudEntry = 4, .parity = NOPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_DE7280, .baudEntry = 4, .parity = NOPARITY, .promptTextId = kPromptSwitchOff,
     .promptText = nullptr, .rtsAfterPrompt = true},
    {.deviceCode = DEV_DA7280VARA, .baudEntry = 4, .parity = NOPARITY, .promptTextId = kPromptSwitchOff,
     .promptText = nullptr, .rtsAfterPrompt = true},
    {.deviceCode = DEV_ZO615R, .baudEntry = 0, .parity = EVENPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_RO613Z, .baudEntry = 0, .parity = EVENPARITY, .promptTextId = kPromptSwitchOff,
     .promptText = "Ist OP6121 ausgeschaltet?", .rtsAfterPrompt = true},
    {.deviceCode = DEV_RE418, .baudEntry = 0, .parity = EVENPARITY, .promptTextId = kPromptRestart,
     .promptText = nullptr, .rtsAfterPrompt = false},
    {.deviceCode = DEV_OL8460, .baudEntry = kDefaultBaudEntry, .parity = NOPARITY,
     .promptTextId = kPromptSwitchOff, .promptText = nullptr, .rtsAfterPrompt = true},
};

// The row of a device code; nullptr for a code without a serial road.
const UploadLinkRow* FindUploadLink(uint32_t deviceCode);

}  // namespace velox
