// The INI reader reads a configuration as the Windows profile call would,
// and survives files that are not configurations at all.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/ini_reader.h"

namespace velox {
namespace {

// One table row: the text handed to the reader, the section and key asked for, the buffer size in
// characters including the terminator, and the exact string expected back. The name doubles as the
// gtest parameter name, so it may hold only letters, digits and underscores.
struct IniCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    size_t bufferSize;
    std::string expected;
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

// Every row passes this default. A row expecting "dflt" therefore means the key was not found.
// With a buffer of 3 the default itself is cut to "df".
const std::string kDefault = "dflt";

class IniReaderCases : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniReaderCases, ReadsAsTheProfileCall)
{
    const IniCase& c = GetParam();
    // The whole returned string is compared, so an expected empty string is told apart from the
    // default. An empty value that was found gives "", a missing key gives "dflt".
    EXPECT_EQ(ProfileStringFromText(c.text, c.section, c.key, kDefault, c.bufferSize), c.expected);
}

// Two rows need literal tricks. The value_ends_at_nul text is built with an explicit length of 12,
// since a literal alone would stop the string at the embedded zero byte. "Gr\xF6\xDF" "e" is split
// so the hex escape does not swallow the following 'e', which is itself a hex digit.
const IniCase kIniCases[] = {
    {"plain", "[RS232]\nCOM=3\n", "RS232", "COM", 80, "3"},
    {"section_and_key_ignore_case", "[rs232]\ncom=3\n", "RS232", "COM", 80, "3"},
    {"value_keeps_its_case", "[COUNTRY]\nLANGUAGE=deutsch\n", "country", "language", 80, "deutsch"},
    {"absent_key_gives_default", "[RS232]\nDEMO=0\n", "RS232", "COM", 80, "dflt"},
    {"absent_section_gives_default", "[DEBUG]\nCOM=3\n", "RS232", "COM", 80, "dflt"},
    {"key_of_other_section_ignored", "[DEBUG]\nCOM=9\n[RS232]\nDEMO=1\n", "RS232", "COM", 80, "dflt"},
    {"empty_value_is_not_default", "[RS232]\nCOM=\n", "RS232", "COM", 80, ""},
    {"first_key_wins", "[RS232]\nCOM=2\nCOM=5\n", "RS232", "COM", 80, "2"},
    {"first_section_only", "[RS232]\nDEMO=0\n[RS232]\nCOM=5\n", "RS232", "COM", 80, "dflt"},
    {"blanks_around_key_and_value", "[RS232]\n  COM \t=  \t3 4 \t\n", "RS232", "COM", 80, "3 4"},
    {"blanks_around_section", "  [ RS232 ]  \nCOM=3\n", "RS232", "COM", 80, "3"},
    {"double_quotes_stripped", "[A]\nK=\"  x y \"\n", "A", "K", 80, "  x y "},
    {"single_quotes_stripped", "[A]\nK='x'\n", "A", "K", 80, "x"},
    {"only_one_pair_stripped", "[A]\nK=\"\"x\"\"\n", "A", "K", 80, "\"x\""},
    {"unmatched_quotes_kept", "[A]\nK=\"x'\n", "A", "K", 80, "\"x'"},
    {"lone_quote_kept", "[A]\nK=\"\n", "A", "K", 80, "\""},
    {"empty_quotes_give_empty", "[A]\nK=\"\"\n", "A", "K", 80, ""},
    {"value_may_hold_equals", "[DEVICE]\nDEVNAME1=OL7270,a=b.BIN\n", "DEVICE", "DEVNAME1", 260, "OL7270,a=b.BIN"},
    {"cut_to_buffer_less_one", "[A]\nK=abcdefgh\n", "A", "K", 5, "abcd"},
    {"cut_after_quotes_stripped", "[A]\nK=\"abcdefgh\"\n", "A", "K", 5, "abcd"},
    {"buffer_of_one_gives_empty", "[A]\nK=abc\n", "A", "K", 1, ""},
    {"buffer_of_zero_gives_empty", "[A]\nK=abc\n", "A", "K", 0, ""},
    {"default_cut_too", "", "A", "K", 3, "df"},
    {"crlf_lines", "[RS232]\r\nCOM=3\r\nDEMO=DEMO\r\n", "RS232", "DEMO", 80, "DEMO"},
    {"cr_only_lines", "[RS232]\rCOM=3\rDEMO=DEMO\r", "RS232", "DEMO", 80, "DEMO"},
    {"utf8_bom", "\xEF\xBB\xBF[RS232]\nCOM=4\n", "RS232", "COM", 80, "4"},
    {"no_final_newline", "[RS232]\nCOM=6", "RS232", "COM", 80, "6"},
    {"line_without_equals_is_junk", "[RS232]\nCOM\nCOM=2\n", "RS232", "COM", 80, "2"},
    {"line_without_bracket_is_junk", "[RS232\nCOM=2\n[RS232]\nCOM=3\n", "RS232", "COM", 80, "3"},
    {"unclosed_header_keeps_section", "[RS232]\nCOM=\n[DEBUG\nDEMO=DEMO\n", "RS232", "DEMO", 80, "DEMO"},
    {"comment_line_is_not_the_key", "[RS232]\n;COM=9\nCOM=1\n", "RS232", "COM", 80, "1"},
    {"keys_before_any_section_ignored", "COM=9\n[RS232]\n", "RS232", "COM", 80, "dflt"},
    {"value_ends_at_nul", std::string("[A]\nK=ab\0cd\n", 12), "A", "K", 80, "ab"},
    {"bytes_above_ascii_kept", "[DEVICE]\nDEVNAME1=Gr\xF6\xDF" "e,x\n", "DEVICE", "DEVNAME1", 260, "Gr\xF6\xDF" "e,x"},
    {"empty_text", "", "A", "K", 80, "dflt"},
};

// Each row's own name becomes the test name, so names must stay unique across kIniCases.
INSTANTIATE_TEST_SUITE_P(Profile, IniReaderCases, ::testing::ValuesIn(kIniCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniReader, DefaultLosesTrailingBlanks)
{
    // The blanks and tab behind the default are dropped: "x  \t" comes back as "x".
    EXPECT_EQ(ProfileStringFromText("", "A", "K", "x  \t", 80), "x");
}

TEST(IniReader, OverLongLineAndValueAreCutNotOverrun)
{
    // The long value and long key check that lines far longer than any buffer are cut, not
    // overrun. The value is cut to 259 characters for a buffer of 260. The line after it is still
    // read, and the 70000-character key still matches in full.
    const std::string longValue(100000, 'v');
    const std::string longKey(70000, 'k');
    const std::string text = "[A]\n" + longKey + "=1\nK=" + longValue + "\nL=ok\n";
    EXPECT_EQ(ProfileStringFromText(text, "A", "K", "", 260), std::string(259, 'v'));
    EXPECT_EQ(ProfileStringFromText(text, "A", "L", "", 80), "ok");
    EXPECT_EQ(ProfileStringFromText(text, "A", longKey, "", 80), "1");
}

TEST(IniReader, BinaryJunkNeverCrashesAndLeavesLaterKeysReadable)
{
    // The fixed seed makes the junk identical on every run, so a failure reproduces.
    std::mt19937 random(1234);
    std::string junk(65536, '\0');
    // char(random()) keeps only the low byte of each draw, so the junk holds zero bytes, newlines
    // and brackets as well.
    for (char& c : junk) c = char(random());
    // Junk between sections: the following section is still found.
    const std::string text = "[A]\n" + junk + "\n[B]\nK=found\n";
    EXPECT_EQ(ProfileStringFromText(text, "B", "K", "", 80), "found");
    for (int round = 0; round < 50; ++round) {
        // Roughly one byte in eight is taken from the structural characters. The literal holds
        // eight characters plus its terminating zero, so index random() % 9 can also pick a zero
        // byte.
        for (char& c : junk) c = char(random() % 8 == 0 ? "[]=\n\r\"' "[random() % 9] : char(random()));
        const std::string value = ProfileStringFromText(junk, "A", "K", "d", 80);
        // Only the bound is checked: whether the key is found or "d" comes back, the result never
        // exceeds a buffer of 80 less one.
        EXPECT_LE(value.size(), 79u);
    }
}

// Each test gets its own fresh directory from mkdtemp, and TearDown removes it with everything
// written into it.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/velox_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        // Binary mode writes "\r\n" unchanged. The temporary stream is closed and flushed at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string m_dir;
};

TEST_F(IniFile, ReadsTheFileAndFallsBackToTheDefault)
{
    // The file combines a byte-order mark, CRLF line ends, blanks around '=' and single quotes.
    // All of them must be removed to give ENGLISH.
    const std::string path = Write("VELOXload.Ini", "\xEF\xBB\xBF[COUNTRY]\r\nLANGUAGE = 'ENGLISH' \r\n");
    // The section is asked for in lower case while the file has it in upper case.
    EXPECT_EQ(GetPrivateProfileString("country", "LANGUAGE", "DEUTSCH", 80, path), "ENGLISH");
    EXPECT_EQ(GetPrivateProfileString("COUNTRY", "OTHER", "DEUTSCH", 80, path), "DEUTSCH");
    EXPECT_EQ(GetPrivateProfileString("COUNTRY", "LANGUAGE", "DEUTSCH", 80, m_dir + "/missing.Ini"), "DEUTSCH");
    // A folder is no configuration file.
    EXPECT_EQ(GetPrivateProfileString("COUNTRY", "LANGUAGE", "DEUTSCH", 80, m_dir), "DEUTSCH");
}

TEST_F(IniFile, DeviceNodeIsReadOnlyUpToItsLimit)
{
    // /dev/zero never ends; the reader stops at its size limit.
    EXPECT_EQ(GetPrivateProfileString("A", "K", "d", 80, "/dev/zero"), "d");
}

}  // namespace
}  // namespace velox
