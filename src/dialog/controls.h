#pragma once
// Controls of the main dialog (resource 102): ids, resource texts and start
// states, as one table that both the window and the headless host build from.
#include <cstdint>
#include <span>
#include <string_view>

namespace velox {

// Control ids.
enum ControlId : int {
    IDCANCEL_BUTTON = 2,
    IDC_COMPORT = 1001,         // interface list (m_ComPortCombo)
    IDC_BAUDRATE = 1002,        // baud rate list (m_BaudCombo)
    IDC_BLOCKSIZE = 1004,       // block size list (m_BlockSizeCombo)
    IDC_STATUS = 1007,          // status line
    IDC_PCUSER = 1008,          // value beside "PC-User:"
    IDC_PROGRESS = 1009,        // progress bar (m_Progress)
    IDC_FILEPATH = 1010,        // chosen firmware file
    IDC_DEVICENAME = 1014,      // m_DeviceName
    IDC_FIRMWAREVERSION = 1015, // m_FirmwareVersion
    IDC_SERIALNUMBER = 1016,    // m_SerialNumber
    IDC_OPTIONS = 1017,         // options list (m_OptionsCombo)
    IDC_FILESIZE = 1018,        // file size
    IDC_THREADTIMEOUT = 1019,   // value beside "Thread Timeout:"
    IDC_DEVICETYPE = 1023,      // device type list (m_DeviceTypeCombo)
    IDC_DEUTSCH = 1024,         // language radio group, first button
    IDC_ENGLISH = 1025,
    IDC_GROUP_DEVICE = 1027,    // "Messgerät" ... "Blockgröße:" labels: 1027..1036
    IDC_LABEL_BLOCKSIZE = 1036,
    IDC_FILESELECT = 1037,
    IDC_UPLOAD = 1038,
    IDC_INFO = 1039,
    IDC_OK_OPTION = 1040,
    IDC_LABEL_FILESIZE = 1041,
    IDC_LABEL_STATUS = 1045,
    IDC_LABEL_PCUSER = 1046,
    IDC_LABEL_THREADTIMEOUT = 1047,
    IDC_SIMULATE_FLASH = 1048,
    IDC_PRELOADER_EMULATOR = 1050,
    IDC_RS232 = 1051,           // link radio group, first button
    IDC_SIMULATE_TARGET = 1052,
    IDC_USB = 1053,
    IDC_ARM_EMULATOR = 1054,
    IDC_HELP_BUTTON = 57670,
};

enum class ControlKind : uint8_t {
    Button,
    DropList,      // drop-down list, no editing
    DropCombo,     // drop-down combo box
    Static,
    Label,
    GroupBox,
    Progress,
    Radio,
    Check,
};

enum ControlFlags : uint32_t {
    CF_NONE = 0,
    CF_SORTED = 1u << 0,     // list keeps its entries in sorted order
    CF_DISABLED = 1u << 1,   // disabled at start
    CF_HIDDEN = 1u << 2,     // hidden at start
    CF_GROUP = 1u << 3,      // first button of a radio group
};

struct ControlDef {
    int id;
    ControlKind kind;
    std::string_view text;                       // resource text (UTF-8)
    std::span<const std::string_view> items;     // list entries from the resource
    uint32_t flags;
};

// Every control of the dialog, in tab order.
std::span<const ControlDef> DialogControls();
const ControlDef* FindControl(int id);

// Sort order of a sorted list (the platform's case-insensitive compare).
bool ListTextLess(std::string_view a, std::string_view b);

inline constexpr std::string_view kWindowTitle = "VELOXload-Softwaretransfer";
// Caption of the program's message boxes (the application title).
inline constexpr std::string_view kMessageCaption = "VELOXload";
inline constexpr uint32_t kHelpContext = 0x20066;

}  // namespace velox
