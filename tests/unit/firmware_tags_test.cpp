// Tag search and the device check table, as pure functions.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

#include "dialog/upload_dlg.h"
#include "firmware/image_tags.h"

namespace velox {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct TagCase {
    const char* what;
    std::string data;
    size_t width;
    std::string expected;  // empty: absent
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.what; }

class FindTagCases : public ::testing::TestWithParam<TagCase> {};

TEST_P(FindTagCases, FindsValueInsideTheData)
{
    const TagCase& c = GetParam();
    const std::vector<uint8_t> data = Bytes(c.data);
    std::string out = "stale";
    const size_t n = FindTag(out, c.width, data, "_PV_Name:");
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_EQ(n, c.expected.size()) << c.what;
}

const std::string kZero(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Firmware, FindTagCases,
    ::testing::Values(
        TagCase{"plain value", "xx_PV_Name:Logger" + kZero + "yyyyyy", 80, "Logger"},
        TagCase{"value behind an extra underscore", "__PV_Name:Probe" + kZero + "tail..", 80, "Probe"},
        TagCase{"first occurrence wins", "_PV_Name:One" + kZero + "_PV_Name:Two" + kZero + "......", 80, "One"},
        TagCase{"exactly five bytes behind the tag: absent", "abc_PV_Name:ABCD" + kZero, 80, ""},
        TagCase{"six bytes behind the tag: present", "abc_PV_Name:ABCDE" + kZero, 80, "ABCDE"},
        TagCase{"tag at the very end: absent", "abc_PV_Name:", 80, ""},
        TagCase{"no zero byte: cut at the end of the data", "_PV_Name:NoTerminator", 80, "NoTerminator"},
        TagCase{"over-long value cut at width - 1", "_PV_Name:PLUSPLUSPLUS" + kZero + "......", 8, "PLUSPLU"},
        TagCase{"value of width - 1 kept whole", "_PV_Name:PLUSPLU" + kZero + "......", 8, "PLUSPLU"},
        TagCase{"empty value counts as absent", "_PV_Name:" + kZero + "rest of data", 80, ""},
        TagCase{"tag differs in case: absent", "_pv_name:Logger" + kZero + "......", 80, ""},
        TagCase{"no tag", "nothing to see here at all", 80, ""},
        TagCase{"empty data", "", 80, ""}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return "case" + std::to_string(info.index); });

TEST(FirmwareFindTag, NeverReadsBehindTheGivenLength)
{
    // The tag lies in the bytes behind the length given: it must not be seen,
    // and a value is never copied from beyond the length.
    const std::vector<uint8_t> data = Bytes("0123456789_PV_Name:Hidden" + kZero + "......");
    std::string out;
    EXPECT_EQ(FindTag(out, 80, std::span(data).first(12), "_PV_Name:"), 0u);
    EXPECT_EQ(FindTag(out, 80, std::span(data).first(19 + 6), "_PV_Name:"), 6u);
    EXPECT_EQ(out, "Hidden");
    EXPECT_EQ(FindTag(out, 80, std::span(data).first(19 + 7), "_PV_Name:"), 6u);
}

TEST(FirmwareFindTag, DialogEntryHandlesMissingData)
{
    std::string out = "x";
    EXPECT_EQ(CUploadDlg::FindTagValue(out, 80, nullptr, 100, "_PV_Name:"), 0);
    EXPECT_TRUE(out.empty());
    const std::vector<uint8_t> data = Bytes("_PV_Version:2.07" + kZero + "......");
    EXPECT_EQ(CUploadDlg::FindTagValue(out, 80, data.data(), uint32_t(data.size()), "_PV_Version:"), 4);
    EXPECT_EQ(out, "2.07");
}

struct CheckCase {
    uint32_t device;
    std::optional<std::string> identifier;
    std::optional<std::string> family;  // as CheckImageTags hands it over (revision appended)
    bool checked;
    bool matches;
};

TEST(FirmwareDeviceCheck, TableDecidesPerDeviceCode)
{
    const CheckCase cases[] = {
        {DEV_OL7270, "OL7270", std::nullopt, true, true},
        {DEV_OL7270, std::nullopt, "OL7270", true, false},  // identifier only
        {DEV_DA6140, "DA6140", "6140", true, true},
        {DEV_DA6140, "da6140", std::nullopt, true, false},  // case-sensitive
        {DEV_OL9380_SUB, "OL9380", "9380 SUB", true, true},
        {DEV_OL9380_SUB, std::nullopt, "9380 MAIN", true, false},
        {DEV_OL9380_DIG, std::nullopt, "9380 MAIN", true, true},
        {DEV_OL9380_DIG, "9380 MAIN", std::nullopt, true, false},  // family only
        {DEV_DE7280, std::nullopt, "7280", true, true},
        {DEV_DE7280, "DE7280", "7280PLUS", true, true},        // family differs: identifier decides
        {DEV_DE7280, std::nullopt, "7280PLUS", true, false},   // ... and must be there
        {DEV_DE7280, "DA7280VARA", "7280PLUS", true, false},
        {DEV_DA7280VARA, "DE7280", "7280PLUS", true, true},    // the same image matches by family
        {DEV_DA7280VARA, "DA7280VARA", "7280", true, false},   // no revision
        {DEV_DA7280VARA, "DE7280", "7280", true, false},
        {DEV_ZO615R, std::nullopt, "OH6150", true, true},
        {DEV_ZO615R, "ZO615r", std::nullopt, true, false},
        {DEV_RO613Z, "RO613Z", std::nullopt, true, true},
        {DEV_RO613Z, "RO613z", std::nullopt, true, false},
        {DEV_RE418, std::nullopt, "OrbitRange", true, true},
        {DEV_RE418, "RE418", "Orbitrange", true, false},
        {DEV_OP1730, "anything", std::nullopt, false, true},
        {DEV_OP6120, std::nullopt, "anything", false, true},
        {DEV_OL8460, "OL7270", std::nullopt, false, true},
        {DEV_NONE, "OL7270", std::nullopt, false, true},
        {6, std::nullopt, "7280", false, true},
    };
    for (const CheckCase& c : cases) {
        const DeviceCheckOutcome outcome = CheckDeviceTags(c.device, {c.identifier, c.family});
        EXPECT_EQ(outcome.checked, c.checked) << "device " << c.device;
        EXPECT_EQ(outcome.matches, c.matches)
            << "device " << c.device << " id " << c.identifier.value_or("-") << " family " << c.family.value_or("-");
    }
}

TEST(FirmwareDeviceCheck, NamesTheExpectedTextForTheTrace)
{
    EXPECT_EQ(CheckDeviceTags(DEV_DE7280, {std::nullopt, "7280"}).expected, "7280");
    EXPECT_EQ(CheckDeviceTags(DEV_DE7280, {std::nullopt, "7270"}).expected, "DE7280");
    EXPECT_EQ(CheckDeviceTags(DEV_DA7280VARA, {std::nullopt, "7280"}).expected, "7280PLUS");
    EXPECT_EQ(FindDeviceCheck(DEV_OP1730), nullptr);
}

TEST(FirmwareDeviceName, ShownTextPerDeviceCode)
{
    const std::string name = "Logger Name";
    // Two-board types show family and identifier while the identifier is short enough.
    EXPECT_EQ(DeviceNameDisplay(DEV_OL9380_SUB, "OL9380", "9380 SUB", name), "9380 SUB: OL9380");
    EXPECT_EQ(DeviceNameDisplay(DEV_OL9380_SUB, std::string(19, 'S'), "F", name), "F: " + std::string(19, 'S'));
    EXPECT_EQ(DeviceNameDisplay(DEV_OL9380_SUB, std::string(20, 'S'), "F", name), name);
    EXPECT_EQ(DeviceNameDisplay(DEV_OL9380_DIG, std::string(24, 'D'), "F", name), "F: " + std::string(24, 'D'));
    EXPECT_EQ(DeviceNameDisplay(DEV_OL9380_DIG, std::string(25, 'D'), "F", name), name);
    // The ARM types show the identifier.
    EXPECT_EQ(DeviceNameDisplay(DEV_DE7280, "DE7280", "7280", name), "DE7280");
    EXPECT_EQ(DeviceNameDisplay(DEV_DA7280VARA, "DA7280VARA", "7280PLUS", name), "DA7280VARA");
    // Everything else, and any image without identifier, shows the name.
    EXPECT_EQ(DeviceNameDisplay(DEV_OL7270, "OL7270", std::nullopt, name), name);
    EXPECT_EQ(DeviceNameDisplay(DEV_DE7280, std::nullopt, "7280", name), name);
    // Bytes from the image are code page 1252.
    EXPECT_EQ(DeviceNameDisplay(DEV_DE7280, std::string("M\xE4rz"), "7280", name), "M\xC3\xA4rz");
}

TEST(FirmwareFileField, ChosenPathWrapsBehindCharacter53)
{
    const std::string shortPath = "/data/" + std::string(47, 'a');  // 53 characters
    EXPECT_EQ(WrapChosenPath(shortPath), shortPath);
    const std::string longPath = shortPath + "b.BIN";
    EXPECT_EQ(WrapChosenPath(longPath), shortPath + " b.BIN");
    // Characters, not bytes: a two-byte character before the wrap point stays whole.
    const std::string umlaut = "/d\xC3\xA4ta/" + std::string(47, 'a') + "b.BIN";
    EXPECT_EQ(WrapChosenPath(umlaut), "/d\xC3\xA4ta/" + std::string(47, 'a') + " b.BIN");
}

TEST(FirmwareFileField, LongDefaultFolderGetsAWrapMark)
{
    const std::string name = "OL7270.BIN";
    const std::string shortDir = "/opt/" + std::string(43, 'x') + "/";
    ASSERT_EQ(shortDir.size(), 49u);
    // A 48-character folder is shown as it is.
    const std::string dir48 = shortDir.substr(1);
    EXPECT_EQ(WrapDefaultFileText(dir48, name), dir48 + name);
    // 49 characters with its last '/' at character 48: behind it (among 39..50).
    EXPECT_EQ(WrapDefaultFileText(shortDir, name), shortDir + "~ " + name);
    // A '/' at 40 and one at 60: the one inside 39..50 is taken.
    const std::string twoLevels = "/" + std::string(39, 'a') + "/" + std::string(19, 'b') + "/";
    EXPECT_EQ(WrapDefaultFileText(twoLevels, name),
              "/" + std::string(39, 'a') + "/~ " + std::string(19, 'b') + "/" + name);
    // No '/' among 39..50: the mark goes in at character 48.
    const std::string flat = "/" + std::string(60, 'c') + "/";
    EXPECT_EQ(WrapDefaultFileText(flat, name), "/" + std::string(47, 'c') + "~ " + std::string(13, 'c') + "/" + name);
}

}  // namespace
}  // namespace velox
