// veloxload-cli's command line: wrong usage, help and the interface list.
#include <gtest/gtest.h>

#include <ostream>

#include "integration/cli_runner.h"

namespace velox::itest {
namespace {

// One command-line run: its arguments, the exit status it must end with, and a text that must
// appear in its output.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    const char* expectedOutput;  // in stdout or stderr
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitStatusAndText)
{
    const UsageCase& c = GetParam();
    ScratchFolder folder;
    // Each case gets a fresh scratch folder as its working folder and 30 seconds to finish.
    const ChildResult r = RunCli(folder, c.args, std::chrono::seconds(30));
    EXPECT_EQ(r.exitStatus, c.exitStatus) << Describe(folder, r);
    // Stdout and stderr are joined before the search, so the text may come on either stream;
    // Describe adds the folder and the child's output to a failure.
    EXPECT_NE((r.out + r.err).find(c.expectedOutput), std::string::npos) << Describe(folder, r);
}

// The last argument names each test after the case's name field, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CliUsage,
    ::testing::Values(
        UsageCase{"NoAction", {}, 2, "Usage: veloxload-cli"},
        UsageCase{"UnknownAction", {"flash"}, 2, "Usage: veloxload-cli"},
        UsageCase{"ClockWithoutLink", {"clock", "--type", "OL7270"}, 2, "give --port or --usb"},
        UsageCase{"PortAndUsb", {"clock", "--type", "OL7270", "--port", "COM1", "--usb"}, 2, "Usage:"},
        UsageCase{"UploadWithoutFile", {"upload", "--type", "OL7270", "--port", "DEMO"}, 2, "--file"},
        UsageCase{"MissingImage", {"upload", "--type", "OL7270", "--file", "nothing.bin", "--port", "DEMO"}, 2,
                  "nothing.bin"},
        UsageCase{"BadBlockSize",
                  {"upload", "--type", "DA6140", "--file", "/dev/null", "--port", "DEMO", "--block-size", "512"},
                  2, "--block-size"},
        UsageCase{"BadLanguage", {"--lang", "fr", "ports"}, 2, "--lang"},
        UsageCase{"ReadbackWithoutOut", {"readback", "--type", "DA6140", "--port", "COM1"}, 2, "--out"},
        UsageCase{"HelpNamesEveryAction", {"--help"}, 0, "readback"},
        UsageCase{"UploadHelpNamesItsOptions", {"upload", "--help"}, 0, "--preloader-emulator"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(CliPorts, ListsEveryInterfaceWithItsDevicePath)
{
    ScratchFolder folder;
    // COM1 and DEMO come only from [RS232], while COM3 is mapped under [PORTS]. The checks expect
    // COM1 at /dev/ttyS0, COM3 at its mapped path and DEMO as "(no port)".
    folder.WriteIni({"[RS232]", "COM=1", "DEMO=DEMO", "[PORTS]", "COM3=/dev/ttyVELOX3"});
    const ChildResult r = RunCli(folder, {"ports"}, std::chrono::seconds(30));
    ASSERT_EQ(r.exitStatus, 0) << Describe(folder, r);
    EXPECT_NE(r.out.find("COM1  /dev/ttyS0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COM3  /dev/ttyVELOX3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DEMO  (no port)\n"), std::string::npos) << r.out;
    // The ports listing must print no status line.
    EXPECT_EQ(r.out.find("Status:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velox::itest
