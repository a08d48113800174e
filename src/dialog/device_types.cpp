/*
 * Keeps the device-type rows, the default baud entries and the baud rates as constant arrays and
 * answers lookups over them by linear scan. FindDeviceType maps a list text to a row,
 * DefaultBaudEntry turns that row's code into a baud list entry, and BaudRateOfEntry turns the
 * entry into a rate.
 */
#include "dialog/device_types.h"

#include <array>

#include "dialog/upload_dlg.h"

namespace velox {

namespace {

constexpr DeviceTypeRow kDeviceTypes[] = {
    {.name = "OL7270", .code = DEV_OL7270, .usbOffered = false},
    {.name = "DA6140", .code = DEV_DA6140, .usbOffered = true},
    {.name = "OL9380_DIG", .code = DEV_OL9380_DIG, .usbOffered = false},
    {.name = "OL9380_SUB", .code = DEV_OL9380_SUB, .usbOffered = false},
    {.name = "OP1730", .code = DEV_OP1730, .usbOffered = false},
    {.name = "OP6120", .code = DEV_OP6120, .usbOffered = false},
    {.name = "DA7280VARA", .code = DEV_DA7280VARA, .usbOffered = true},
    {.name = "DE7280", .code = DEV_DE7280, .usbOffered = true},
    {.name = "ZO615r", .code = DEV_ZO615R, .usbOffered = true},
    {.name = "RO613z", .code = DEV_RO613Z, .usbOffered = true},
    {.name = "OL8460", .code = DEV_OL8460, .usbOffered = true},
    {.name = "RE418", .code = DEV_RE418, .usbOffered = true},
};

struct DefaultBaudRow {
    uint32_t code;
    int entry;
};

// OL8460 starts at entry 4 (115200) and OL7270 at entry 2 (38400); OL9380_SUB and every code not
// listed here fall to entry 0 (9600).
constexpr DefaultBaudRow kDefaultBauds[] = {
    {.code = DEV_OL9380_SUB, .entry = 0},
    {.code = DEV_OL8460, .entry = 4},
    {.code = DEV_OL7270, .entry = 2},
};
constexpr int kOtherTypesBaudEntry = 0;

constexpr std::array<uint32_t, kBaudEntryCount> kBaudRates{9600, 19200, 38400, 57600, 115200};

}  // namespace

std::span<const DeviceTypeRow> DeviceTypeRows() { return kDeviceTypes; }

const DeviceTypeRow* FindDeviceType(std::string_view text)
{
    for (const DeviceTypeRow& row : kDeviceTypes)
        if (text.starts_with(row.name)) return &row;
    return nullptr;
}

int DefaultBaudEntry(uint32_t deviceCode)
{
    for (const DefaultBaudRow& row : kDefaultBauds)
        if (row.code == deviceCode) return row.entry;
    return kOtherTypesBaudEntry;
}

uint32_t BaudRateOfEntry(int entry)
{
    // The range check runs before the index, so -1 or 5 yields 0 instead of reading outside the
    // array.
    return entry >= 0 && entry < kBaudEntryCount ? kBaudRates[size_t(entry)] : 0;
}

}  // namespace velox
