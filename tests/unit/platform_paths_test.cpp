// Where the program finds itself and its configuration, and how cp1252
// bytes from images and instruments are shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace velox {
namespace {

// One input folder and the program folder expected from it.
struct FolderCase {
    const char* executableFolder;
    const char* programFolder;
};

TEST(Paths, ProgramFolderDropsOneTrailingDebugFolder)
{
    const FolderCase cases[] = {
        {"/opt/velox/bin", "/opt/velox/bin"},
        {"/opt/velox/Debug", "/opt/velox"},
        {"/opt/velox/Debug/", "/opt/velox"},
        {"/opt/velox/debug", "/opt/velox/debug"},      // the name is compared with its case
        {"/opt/velox/MyDebug", "/opt/velox/MyDebug"},  // a whole folder name only
        {"/opt/Debug/bin", "/opt/Debug/bin"},
        {"/opt/Debug/Debug", "/opt/Debug"},
        {"/Debug", "/"},
        {"/", "/"},
        {"", ""},
    };
    // The cases show that only a trailing folder named exactly "Debug" is dropped, and only once.
    // A trailing slash is tolerated, "/Debug" becomes "/", and the empty string stays empty.
    for (const FolderCase& c : cases)
        EXPECT_EQ(ProgramFolderFrom(c.executableFolder), c.programFolder) << c.executableFolder;
}

TEST(Paths, ExecutableFolderIsTheFolderOfThisTest)
{
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    // readlink does not add a terminating NUL; the zeroed buffer and the size minus one keep the
    // last byte zero.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // rfind with start 0 is a prefix test: the running executable's path must begin with the
    // folder plus a slash.
    EXPECT_EQ(std::string(self).rfind(folder + "/", 0), 0u);
}

TEST(Paths, FixedLocationsFollowTheEnvironment)
{
    // Both variables are cleared first, so the built-in defaults are checked whatever environment
    // runs the test, and cleared again at the end so later tests see the defaults.
    unsetenv("VELOXLOAD_FIXED_CONFIG");
    unsetenv("VELOXLOAD_FALLBACK_DIR");
    EXPECT_EQ(FixedConfigFile(), "/etc/PV_ConfigDir/VELOXload/VELOXload.Ini");
    EXPECT_EQ(FallbackProgramFolder(), "/opt/Palvermetrik/Veloxload");
    // The third argument 1 lets setenv overwrite an existing value.
    setenv("VELOXLOAD_FIXED_CONFIG", "/tmp/x/VELOXload.Ini", 1);
    setenv("VELOXLOAD_FALLBACK_DIR", "/tmp/y", 1);
    EXPECT_EQ(FixedConfigFile(), "/tmp/x/VELOXload.Ini");
    EXPECT_EQ(FallbackProgramFolder(), "/tmp/y");
    unsetenv("VELOXLOAD_FIXED_CONFIG");
    unsetenv("VELOXLOAD_FALLBACK_DIR");
}

TEST(Paths, CurrentDirectoryAndUserName)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // CurrentDirectory must match getcwd exactly, with no trailing slash added or removed.
    EXPECT_EQ(CurrentDirectory(), cwd);
    EXPECT_FALSE(LoginUserName().empty());
}

TEST(Paths, CanOpenForReadingOnlyReadableFiles)
{
    char pattern[] = "/tmp/velox_paths_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array and not a
    // string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/VELOXload.Ini";
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // content before the checks.
    std::ofstream(file) << "[RS232]\n";
    EXPECT_TRUE(CanOpenForReading(file));
    EXPECT_FALSE(CanOpenForReading(dir + "/missing.Ini"));
    // A directory can be opened by some calls, yet CanOpenForReading must still refuse it, and the
    // empty path too.
    EXPECT_FALSE(CanOpenForReading(dir));
    EXPECT_FALSE(CanOpenForReading(""));
    std::filesystem::remove_all(dir);
}

TEST(Paths, JoinAndSeparators)
{
    EXPECT_EQ(JoinPath("/opt/v", "A.BIN"), "/opt/v/A.BIN");
    EXPECT_EQ(JoinPath("/opt/v/", "A.BIN"), "/opt/v/A.BIN");
    EXPECT_EQ(JoinPath("/", "A.BIN"), "/A.BIN");
    // Backslashes in the relative part become slashes, so Windows-style subpaths join correctly.
    EXPECT_EQ(JoinPath("/opt/v", "fw\\OL7270\\A.BIN"), "/opt/v/fw/OL7270/A.BIN");
    // An empty base yields the name alone, without a leading slash.
    EXPECT_EQ(JoinPath("", "A.BIN"), "A.BIN");
    EXPECT_EQ(NormalizeSeparators("a\\b/c\\"), "a/b/c/");
}

TEST(TextEncoding, Cp1252ToUtf8)
{
    // ASCII passes through unchanged; bytes 0xA0 to 0xFF map to the same code point, and 0x80 to
    // 0x9F map to the cp1252 punctuation and letters.
    EXPECT_EQ(Cp1252ToUtf8("V1.6a"), "V1.6a");
    EXPECT_EQ(Cp1252ToUtf8("Ger\xE4t Gr\xF6\xDF" "e"), "Gerät Größe");
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "€");
    EXPECT_EQ(Cp1252ToUtf8("\x84\x93\x94\x96\x97\x99"), "„“”–—™");
    EXPECT_EQ(Cp1252ToUtf8("\x8A\x8C\x8E\x9A\x9C\x9E\x9F"), "ŠŒŽšœžŸ");
    EXPECT_EQ(Cp1252ToUtf8("\xA0\xFF"), "\u00A0ÿ");
    // Unassigned bytes keep their C1 code point.
    EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    // The string is built with an explicit length of 3, so the embedded NUL is part of the input
    // and must survive the conversion.
    EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace velox
