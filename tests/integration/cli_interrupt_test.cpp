// Ctrl-C acts as the Cancel button: the run stops, the port is released and
// the exit status tells the interruption.
#include <gtest/gtest.h>

#include <signal.h>

#include "integration/cli_runner.h"

namespace velox::itest {
namespace {

using namespace std::chrono_literals;

constexpr int kExitInterrupted = 130;

TEST(CliInterrupt, CtrlCDuringAnUploadCancelsAndExits130)
{
    ScratchFolder folder;
    ASSERT_TRUE(MakeSampleFiles(folder, "OL7270", 16384));
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=OL7270,OL7270.BIN"});
    // The DEMO interface simulates the replies, so the road runs for many seconds.
    BackgroundChild cli(CliLaunch(folder, {"upload", "--type", "OL7270", "--file", "OL7270.BIN", "--port", "DEMO"}));
    ASSERT_TRUE(cli.Started());
    bool running = false;
    while (auto line = cli.ReadLine(20s))
        if (line->rfind("Status: ", 0) == 0) {
            running = true;
            break;
        }
    ASSERT_TRUE(running) << cli.Output() << cli.ErrorOutput();

    const auto interruptedAt = std::chrono::steady_clock::now();
    const int status = cli.Stop(SIGINT, 10s);
    EXPECT_EQ(status, kExitInterrupted) << cli.Output() << cli.ErrorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, 3s);
    EXPECT_NE(cli.ErrorOutput().find("interrupted"), std::string::npos);
    EXPECT_EQ(cli.Output().find("Programmierung beendet"), std::string::npos) << cli.Output();
}

}  // namespace
}  // namespace velox::itest
