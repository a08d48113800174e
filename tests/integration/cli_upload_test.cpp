// veloxload-cli upload and readback against veloxsim over a pseudo-terminal,
// in real time: the whole road, the port reopened after the instrument's
// reset, and the simulator's memory compared with the image.
#include <gtest/gtest.h>

#include <ostream>

#include <random>

#include "integration/cli_runner.h"
#include "integration/pty_peer.h"
#include "integration/sim_runner.h"

namespace velox::itest {
namespace {

using namespace std::chrono_literals;

struct UploadCase {
    const char* name;
    const char* type;
    size_t imageSize;
    std::vector<std::string> extraArgs;
    // Each entry may be a fragment of a line, as "Status: Update OK: ".
    std::vector<std::string> expectedLines;  // in this order on stdout
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class CliUploadToSimulator : public ::testing::TestWithParam<UploadCase> {};

// True when the lines appear in stdout in the given order.
bool InOrder(const std::string& out, const std::vector<std::string>& lines, std::string& missing)
{
    // Each search starts after the previous match, so with lines {"A", "B"} the output "B\nA\n"
    // fails and reports "B" as missing.
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        if (found == std::string::npos) {
            missing = line;
            return false;
        }
        at = found + line.size();
    }
    return true;
}

TEST_P(CliUploadToSimulator, MemoryEqualsImage)
{
    const UploadCase& c = GetParam();
    ScratchFolder folder;
    const std::string image = std::string(c.type) + ".BIN";
    ASSERT_TRUE(MakeSampleFiles(folder, c.type, c.imageSize));
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=" + std::string(c.type) + "," + image});
    // The simulator gets the image so that its report can compare its memory with it.
    SimulatedInstrument sim(folder, c.type, {"--expect", folder.File(image)});
    // An empty port means the simulator did not come up; its report tells why.
    ASSERT_FALSE(sim.Port().empty()) << sim.Report();

    std::vector<std::string> args = {"upload", "--type", c.type, "--file", image, "--port", sim.Port()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const ChildResult r = RunCli(folder, args, 180s);
    // Stopped only after the CLI has returned; its exit status and report are checked below.
    const int simStatus = sim.Stop();

    EXPECT_EQ(r.exitStatus, 0) << Describe(folder, r) << sim.Report();
    std::string missing;
    EXPECT_TRUE(InOrder(r.out, c.expectedLines, missing)) << "missing: " << missing << "\n" << Describe(folder, r);
    // No interface error message may appear on the whole road.
    EXPECT_EQ(r.out.find("Message: Schnittstelle"), std::string::npos) << r.out;
    EXPECT_EQ(simStatus, 0) << sim.Report();
    // The report line stating the memory comparison is what proves the upload wrote the image.
    EXPECT_NE(sim.Report().find("memory equals image"), std::string::npos) << sim.Report();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CliUploadToSimulator,
    ::testing::Values(
        // After the reset the port is reopened at the running firmware's rate;
        // the clock frame answered there proves it.
        UploadCase{"OL7270",
                   "OL7270",
                   20000,
                   {},
                   {"Status: Sende Daten\n", "Status: Sende Reset-Kommando\n",
                    "Status: Warte bis Auto-Reset im Messgerät beendet ist\n",
                    "Status: Uhrzeit und Datum programmiert\n", "Status: Programmierung beendet\n"}},
        UploadCase{"OL9380_SUB",
                   "OL9380_SUB",
                   20000,
                   {"--lang", "en"},
                   {"Status: load Monitor\n", "Status: Transmit Data\n", "Status: Transmit Reset-Command\n",
                    "Status: Time and Date programmed\n", "Status: programm finished\n"}},
        // The handheld road ends with its own clock setting.
        UploadCase{"DA6140",
                   "DA6140",
                   20000,
                   {"--block-size", "2048"},
                   {"Status: Monitor laden\n", "Status: Programmierung beendet\n", "Status: Update OK: "}}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return info.param.name; });

TEST(CliUpload, SilentInstrumentFailsWithTheRoadsMessage)
{
    ScratchFolder folder;
    ASSERT_TRUE(MakeSampleFiles(folder, "OL7270", 16384));
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=OL7270,OL7270.BIN"});
    // The silent fault makes the simulator answer nothing.
    SimulatedInstrument sim(folder, "OL7270", {"--fault", "silent"});
    ASSERT_FALSE(sim.Port().empty()) << sim.Report();
    const ChildResult r =
        RunCli(folder, {"upload", "--type", "OL7270", "--file", "OL7270.BIN", "--port", sim.Port()}, 60s);
    sim.Stop();
    EXPECT_EQ(r.exitStatus, 1) << Describe(folder, r);
    // The timeout status, the message and its automatic OK answer must come in this exact
    // sequence.
    EXPECT_NE(r.out.find("Status: Wartezeit abgelaufen\nMessage: Messgerät reagiert nicht\nAnswer: OK\n"),
              std::string::npos)
        << Describe(folder, r);
    // After the timeout the road must not report a finished programming.
    EXPECT_EQ(r.out.find("Programmierung beendet"), std::string::npos) << r.out;
}

// An image for another type is a question; without --force the answer is
// "stop" and nothing reaches the instrument.
TEST(CliUpload, MismatchingImageIsRefusedUnlessForced)
{
    ScratchFolder folder;
    ASSERT_TRUE(MakeSampleFiles(folder, "OL7270", 4096));
    // Both images are in the folder, but the ini lists only OL7270, so uploading DA6140.BIN to it
    // is a mismatch.
    ASSERT_TRUE(MakeSampleFiles(folder, "DA6140", 4096));
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=OL7270,OL7270.BIN"});
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    // A peer with no handler only collects what reaches the port.
    peer.Start({});
    const ChildResult r =
        RunCli(folder, {"upload", "--type", "OL7270", "--file", "DA6140.BIN", "--port", peer.SlavePath()}, 30s);
    peer.Stop();
    EXPECT_EQ(r.exitStatus, 1) << Describe(folder, r);
    EXPECT_NE(r.out.find("Message: Datei passt nicht zum ausgewählten Messgerät: DA6140.BIN\nAnswer: Cancel\n"),
              std::string::npos)
        << Describe(folder, r);
    // Nothing may reach the port when the mismatch is refused.
    EXPECT_TRUE(peer.Received().empty());

    // Forced, the question is answered OK and the road starts (the peer stays silent).
    PtyPeer silent;
    ASSERT_TRUE(silent.Ok());
    silent.Start({});
    const ChildResult forced = RunCli(
        folder, {"upload", "--type", "OL7270", "--file", "DA6140.BIN", "--port", silent.SlavePath(), "--force"}, 30s);
    silent.Stop();
    EXPECT_NE(forced.out.find("Answer: OK\n"), std::string::npos) << Describe(folder, forced);
    EXPECT_NE(forced.out.find("Status: Sende Startzeichen\n"), std::string::npos) << Describe(folder, forced);
    // The forced road does write to the port, here the start characters.
    EXPECT_FALSE(silent.Received().empty());
    // It still fails, because the silent peer never answers.
    EXPECT_EQ(forced.exitStatus, 1) << Describe(folder, forced);
}

TEST(CliReadback, FileEqualsTheSimulatorsMemory)
{
    // 0x80000 is 524288 bytes, and the readback must return all of them.
    constexpr size_t kFlashBytes = 0x80000;
    ScratchFolder folder;
    ASSERT_TRUE(MakeSampleFiles(folder, "DA6140", 4096));
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=DA6140,DA6140.BIN"});
    std::string preset(kFlashBytes, '\0');
    // The fixed seed 7 makes the preset the same on every run; char() keeps one byte of each
    // number.
    std::mt19937 random(7);
    for (char& b : preset) b = char(random());
    folder.Write("preset.bin", preset);
    SimulatedInstrument sim(folder, "DA6140", {"--preset", folder.File("preset.bin")});
    ASSERT_FALSE(sim.Port().empty()) << sim.Report();

    // The list's default rate for the DA6140 (9600) would take ten minutes.
    const ChildResult r = RunCli(folder,
                                 {"readback", "--type", "DA6140", "--port", sim.Port(), "--baud", "115200", "--out",
                                  "read.bin"},
                                 240s);
    sim.Stop();
    // Without a successful run the file checks below would mean nothing.
    ASSERT_EQ(r.exitStatus, 0) << Describe(folder, r) << sim.Report();
    EXPECT_NE(r.out.find("Message: Bitte DA6140 neu einschalten und OK drücken !\nAnswer: OK\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Status: Flash gelesen\n"), std::string::npos) << r.out;
    const std::string read = folder.Read("read.bin");
    ASSERT_EQ(read.size(), kFlashBytes);
    // Compared with == so a mismatch prints no file contents.
    EXPECT_TRUE(read == preset);
}

}  // namespace
}  // namespace velox::itest
