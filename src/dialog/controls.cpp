/*
 * Holds the main dialog's control table in one constant array and answers lookups over it.
 * DialogControls hands out the whole table, FindControl picks one entry by id, and ListTextLess
 * gives the order in which a list marked CF_SORTED keeps its entries. The array is static and
 * constant, so spans and pointers taken from it stay valid for the whole program. The texts here
 * are the ones the controls start with. ApplyLanguage later overwrites the labels 1027..1039 and
 * the cancel button by id, and rebuilds the options list.
 */
#include "dialog/controls.h"

#include <array>
#include <cctype>

namespace velox {

namespace {

// The interface list keeps its resource order so that "DEMO" stays at index 6
// and the serial devices found on the machine follow behind it.
constexpr std::array<std::string_view, 7> kComPorts{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "DEMO"};
// IDC_BAUDRATE carries no CF_SORTED, so its entries stay in this order and entry i shows the rate
// BaudRateOfEntry(i) returns; sorted under ListTextLess, "115200" would move to the front.
constexpr std::array<std::string_view, 5> kBaudRates{"9600", "19200", "38400", "57600", "115200"};
// IDC_BLOCKSIZE is sorted, and under ListTextLess "2048" comes before "256" because '0' < '5', so
// index 0 of that list is "2048".
constexpr std::array<std::string_view, 2> kBlockSizes{"256", "2048"};
// Only these two type texts fill the list; FindDeviceType matches each by prefix against the
// larger table in device_types.cpp.
constexpr std::array<std::string_view, 2> kDeviceTypes{"OL7270", "DA6140"};

constexpr ControlDef kControls[] = {
    {IDC_GROUP_DEVICE, ControlKind::GroupBox, "Messgerät", {}, CF_NONE},
    {1028, ControlKind::Label, "Gerätetyp:", {}, CF_NONE},
    {IDC_DEVICETYPE, ControlKind::DropList, "", kDeviceTypes, CF_NONE},
    {1029, ControlKind::Label, "Firmwareversion:", {}, CF_NONE},
    {IDC_FIRMWAREVERSION, ControlKind::Static, "", {}, CF_NONE},
    {1030, ControlKind::Label, "Seriennummer:", {}, CF_NONE},
    {IDC_SERIALNUMBER, ControlKind::Static, "", {}, CF_DISABLED},
    {1031, ControlKind::Label, "Gerätename:", {}, CF_NONE},
    {IDC_DEVICENAME, ControlKind::Static, "", {}, CF_NONE},
    {1032, ControlKind::GroupBox, "Parameter", {}, CF_NONE},
    {1033, ControlKind::Label, "Schnittstelle:", {}, CF_NONE},
    {IDC_COMPORT, ControlKind::DropList, "", kComPorts, CF_NONE},
    {1034, ControlKind::Label, "Baudrate:", {}, CF_NONE},
    {IDC_BAUDRATE, ControlKind::DropList, "", kBaudRates, CF_DISABLED},
    {IDC_RS232, ControlKind::Radio, "RS232", {}, CF_GROUP},
    {IDC_USB, ControlKind::Radio, "USB", {}, CF_DISABLED},
    {1035, ControlKind::GroupBox, "Optionen", {}, CF_NONE},
    {IDC_OPTIONS, ControlKind::DropCombo, "", {}, CF_SORTED},
    {IDC_OK_OPTION, ControlKind::Button, "OK", {}, CF_DISABLED},
    {IDC_LABEL_BLOCKSIZE, ControlKind::Label, "Blockgröße:", {}, CF_NONE},
    {IDC_BLOCKSIZE, ControlKind::DropList, "", kBlockSizes, CF_SORTED | CF_DISABLED},
    {IDC_SIMULATE_FLASH, ControlKind::Check, "Simulationsbetrieb für Flash löschen + programmieren", {},
     CF_HIDDEN},
    {IDC_PRELOADER_EMULATOR, ControlKind::Check, "Preloader macht Emulator", {}, CF_HIDDEN},
    {IDC_ARM_EMULATOR, ControlKind::Check, "ARM macht Emulator", {}, CF_HIDDEN},
    {IDC_SIMULATE_TARGET, ControlKind::Check, "Simuliere Target", {}, CF_HIDDEN},
    {IDC_DEUTSCH, ControlKind::Radio, "Deutsch", {}, CF_GROUP},
    {IDC_ENGLISH, ControlKind::Radio, "English", {}, CF_NONE},
    {IDC_FILEPATH, ControlKind::Static, "", {}, CF_NONE},
    {IDC_LABEL_FILESIZE, ControlKind::Label, "Filegröße:", {}, CF_NONE},
    {IDC_FILESIZE, ControlKind::Static, "", {}, CF_NONE},
    {IDC_LABEL_PCUSER, ControlKind::Label, "PC-User:", {}, CF_NONE},
    {IDC_PCUSER, ControlKind::Static, "", {}, CF_NONE},
    {IDC_LABEL_THREADTIMEOUT, ControlKind::Label, "Thread Timeout:", {}, CF_NONE},
    {IDC_THREADTIMEOUT, ControlKind::Static, "", {}, CF_NONE},
    {IDC_LABEL_STATUS, ControlKind::Label, "Status:", {}, CF_NONE},
    {IDC_STATUS, ControlKind::Static, "", {}, CF_NONE},
    {IDC_PROGRESS, ControlKind::Progress, "", {}, CF_NONE},
    {IDC_FILESELECT, ControlKind::Button, "Fileselect", {}, CF_NONE},
    {IDC_UPLOAD, ControlKind::Button, "Upload", {}, CF_DISABLED},
    {IDC_INFO, ControlKind::Button, "Info", {}, CF_NONE},
    {IDC_HELP_BUTTON, ControlKind::Button, "&?", {}, CF_NONE},
    {IDCANCEL_BUTTON, ControlKind::Button, "Abbrechen", {}, CF_NONE},
};

}  // namespace

std::span<const ControlDef> DialogControls() { return kControls; }

// Linear scan, first match; an id with no entry, such as IDOK (1), gives nullptr.
const ControlDef* FindControl(int id)
{
    for (const ControlDef& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

// Compares byte by byte after lowercasing; the cast to unsigned char keeps bytes above 127, as in
// UTF-8 text, valid arguments for std::tolower. When one text is a prefix of the other the shorter
// sorts first, so "com1" < "COM10" holds, and two equal texts compare false.
bool ListTextLess(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

}  // namespace velox
