#pragma once
// The device-type table: which list text selects which device code, which
// types may use the USB link, and the baud entry each type starts with.
#include <cstdint>
#include <span>
#include <string_view>

namespace velox {

struct DeviceTypeRow {
    std::string_view name;  // compared over its own length, case-sensitive
    uint32_t code;
    bool usbOffered;
};

// Rows in the order they are tried; the first name that begins the list
// text wins, so a text may carry more after the type name.
std::span<const DeviceTypeRow> DeviceTypeRows();

// The first row whose name begins the text; nullptr when none does.
const DeviceTypeRow* FindDeviceType(std::string_view text);

// Baud list entries (0 9600, 1 19200, 2 38400, 3 57600, 4 115200).
inline constexpr int kBaudEntryCount = 5;
// The entry a device code starts with.
int DefaultBaudEntry(uint32_t deviceCode);
// The rate of a baud entry (0 for an index outside the list).
uint32_t BaudRateOfEntry(int entry);

}  // namespace velox
