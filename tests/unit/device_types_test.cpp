// Which list text selects which device code, and the baud entry each type
// starts with.
#include <gtest/gtest.h>

#include <string>

#include "dialog/controls.h"
#include "dialog/device_types.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"

namespace velox {
namespace {

// One row: the list text, the code it should select, and whether ResolveDeviceType reports the
// type as USB-capable.
struct TypeCase {
    const char* text;
    uint32_t code;
    bool usb;
};

class DeviceTypeTest : public ::testing::Test {
protected:
    VirtualClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};
};

TEST_F(DeviceTypeTest, ListTextSelectsTheCodeByPrefix)
{
    // A row's name must begin the text in the same case; text after it is accepted, so DE7280VARA
    // selects DE7280 and RE4180 selects RE418, while DA7280VARA has a row of its own.
    const TypeCase cases[] = {
        {"OL7270", DEV_OL7270, false},
        {"DA6140", DEV_DA6140, true},
        {"OL9380_DIG", DEV_OL9380_DIG, false},
        {"OL9380_DIG Platine 2", DEV_OL9380_DIG, false},  // text continuing after the name
        {"OL9380_SUB", DEV_OL9380_SUB, false},
        {"OP1730", DEV_OP1730, false},
        {"OP6120", DEV_OP6120, false},
        {"DA7280VARA", DEV_DA7280VARA, true},
        {"DE7280", DEV_DE7280, true},
        {"DE7280VARA", DEV_DE7280, true},
        {"ZO615r", DEV_ZO615R, true},
        {"RO613z", DEV_RO613Z, true},
        {"OL8460", DEV_OL8460, true},
        {"RE418", DEV_RE418, true},
        {"RE4180", DEV_RE418, true},
        // Case matters; a shortened or empty name selects nothing.
        {"ol7270", DEV_NONE, false},
        {"zo615R", DEV_NONE, false},
        {"ZO615R", DEV_NONE, false},
        {"da7280vara", DEV_NONE, false},
        {"OL9380", DEV_NONE, false},
        {"RE41", DEV_NONE, false},
        {" DE7280", DEV_NONE, false},
        {"", DEV_NONE, false},
    };
    for (const TypeCase& c : cases) {
        // Reset each round so a code left by the row before cannot pass the check on the global.
        g_DeviceCode = 0;
        dlg.m_DeviceTypeName = c.text;
        EXPECT_EQ(dlg.ResolveDeviceType(), c.usb) << c.text;
        EXPECT_EQ(dlg.m_DeviceCode, c.code) << c.text;
        EXPECT_EQ(g_DeviceCode.load(), c.code) << c.text;
    }
}

TEST(DeviceTypeTable, NoRowIsHiddenBehindAnEarlierOne)
{
    // A row whose name begins with an earlier row's name could never be chosen.
    const auto rows = DeviceTypeRows();
    // Each row is compared only with earlier ones, since a prefix lookup would reach the earlier
    // row first.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(rows[i].name.starts_with(rows[j].name)) << rows[i].name << " behind " << rows[j].name;
    // Comparing addresses holds only if rows views the very table FindDeviceType searches, so each
    // name must find its own row, not an equal copy.
    for (const DeviceTypeRow& row : rows) EXPECT_EQ(FindDeviceType(row.name), &row) << row.name;
}

struct BaudCase {
    uint32_t code;
    int entry;
    const char* text;
    uint32_t result;
};

TEST_F(DeviceTypeTest, DefaultBaudPerDeviceCode)
{
    // OL8460 and OL7270 start on higher entries; every other code, DEV_NONE and 0 included, starts
    // at entry 0 with 9600.
    const BaudCase cases[] = {
        {DEV_OL8460, 4, "115200", 0},        // entries past 38400 report no rate
        {DEV_OL7270, 2, "38400", 38400},
        {DEV_OL9380_SUB, 0, "9600", 9600},
        {DEV_DE7280, 0, "9600", 9600},
        {DEV_DA6140, 0, "9600", 9600},
        {DEV_NONE, 0, "9600", 9600},
        {0, 0, "9600", 9600},
    };
    for (const BaudCase& c : cases) {
        // Set to 3, an entry no row expects, so every row must overwrite the index.
        dlg.m_BaudIndex = 3;
        EXPECT_EQ(dlg.SelectDefaultBaud(c.code), c.result) << c.code;
        EXPECT_EQ(dlg.m_BaudIndex, c.entry) << c.code;
        EXPECT_EQ(host.ComboGetText(IDC_BAUDRATE, host.ComboGetCurSel(IDC_BAUDRATE)), c.text) << c.code;
    }
}

TEST(DeviceTypeTable, BaudRatesOfTheEntries)
{
    const uint32_t rates[] = {9600, 19200, 38400, 57600, 115200};
    // Entries 0 to 4 give the rates in order; indexes outside that range, such as -1 or 5, give 0.
    for (int i = 0; i < kBaudEntryCount; ++i) EXPECT_EQ(BaudRateOfEntry(i), rates[i]);
    EXPECT_EQ(BaudRateOfEntry(-1), 0u);
    EXPECT_EQ(BaudRateOfEntry(5), 0u);
}

}  // namespace
}  // namespace velox
