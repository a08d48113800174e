// veloxload-cli clock against a peer on a pseudo-terminal that checks the DLE
// clock frame byte by byte.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "integration/cli_runner.h"
#include "integration/pty_peer.h"

namespace velox::itest {
namespace {

constexpr uint8_t DLE = 0x10, ETX = 0x03, ACK = 0x06;
// Payload layout as CheckClockFrame reads it: 'P', 'D', day, month, year high byte, year low byte,
// 'T', hour, minute, second.
constexpr size_t kClockPayload = 10;
constexpr double kClockTolerance = 5.0;  // seconds between the PC's clock and the frame

// Collects one DLE frame: 0x10, payload with 0x10 doubled, check byte
// (doubled when 0x10), 0x10 0x03.
class DleFrameReader {
public:
    // True when a frame has ended; its unstuffed body (payload + check) is in body.
    bool Feed(uint8_t b, std::vector<uint8_t>& body, std::string& error)
    {
        if (!m_started) {
            // Each stray byte before the opening DLE sets the error, and the reader keeps waiting
            // for a DLE.
            if (b != DLE) error = "frame does not start with DLE";
            m_started = b == DLE;
            return false;
        }
        if (m_afterDle) {
            m_afterDle = false;
            // A doubled DLE is one data byte: 10 50 10 10 adds 0x50 then a single 0x10 to the
            // body.
            if (b == DLE) {
                m_body.push_back(DLE);
                return false;
            }
            if (b != ETX) error = "DLE followed by a byte that is neither DLE nor ETX";
            // Any byte other than DLE ends the frame here, with an error when it is not ETX; the
            // reset makes the next byte start a fresh frame.
            body = m_body;
            *this = DleFrameReader{};
            return true;
        }
        if (b == DLE)
            m_afterDle = true;
        else
            m_body.push_back(b);
        return false;
    }

private:
    bool m_started = false, m_afterDle = false;
    std::vector<uint8_t> m_body;
};

// Checks a clock frame body against the PC's clock; empty when it is right.
std::string CheckClockFrame(const std::vector<uint8_t>& body)
{
    // Ten payload bytes plus the check byte give 11.
    if (body.size() != kClockPayload + 1) return "body of " + std::to_string(body.size()) + " bytes";
    uint8_t check = 0;
    for (size_t i = 0; i < kClockPayload; ++i)
        if (body[i] != DLE) check ^= body[i];
    if (check != body[kClockPayload]) return "wrong check byte";
    if (body[0] != 'P' || body[1] != 'D' || body[6] != 'T') return "not a PD/T frame";
    std::tm t{};
    t.tm_mday = body[2];
    t.tm_mon = body[3] - 1;
    t.tm_year = (body[4] << 8 | body[5]) - 1900;
    t.tm_hour = body[7];
    t.tm_min = body[8];
    t.tm_sec = body[9];
    // The frame is read as local time, and -1 lets mktime decide daylight saving.
    t.tm_isdst = -1;
    const double off = std::difftime(std::mktime(&t), std::time(nullptr));
    if (std::abs(off) > kClockTolerance) return "frame time is " + std::to_string(off) + " s off the PC clock";
    return {};
}

// Touched by the peer callback and by the test body, so every access takes the mutex.
struct ClockPeerLog {
    std::mutex mutex;
    int frames = 0;
    std::vector<std::string> errors;
};

struct ClockCase {
    const char* name;
    std::vector<std::string> languageArgs;
    // Whether the peer sends ACK for a correct frame; exitStatus and statusLine are what the CLI
    // must then report after "Status: ".
    bool peerAnswers;
    int exitStatus;
    const char* statusLine;
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class CliClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CliClock, FrameCheckedAndOutcomeReported)
{
    const ClockCase& c = GetParam();
    ScratchFolder folder;
    folder.WriteIni({"[RS232]", "COM=1", "[DEVICE]", "DEVNAME1=OL7270,OL7270.BIN", "DEVNAME2=DA6140,DA6140.BIN"});
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    ClockPeerLog log;
    DleFrameReader reader;
    peer.Start([&](const std::vector<uint8_t>& chunk) {
        std::vector<uint8_t> answer;
        for (uint8_t b : chunk) {
            std::vector<uint8_t> body;
            std::string error;
            const bool ended = reader.Feed(b, body, error);
            // A framing error takes precedence over the content check of the frame.
            if (ended && error.empty()) error = CheckClockFrame(body);
            std::lock_guard lock(log.mutex);
            if (!error.empty()) log.errors.push_back(error);
            if (!ended) continue;
            ++log.frames;
            // ACK goes only to a frame that ended without error, and only when the case answers.
            if (error.empty() && c.peerAnswers) answer.push_back(ACK);
        }
        return answer;
    });

    std::vector<std::string> args = c.languageArgs;
    for (const char* a : {"clock", "--type", "OL7270", "--port"}) args.push_back(a);
    args.push_back(peer.SlavePath());
    const ChildResult r = RunCli(folder, args);
    // The peer is stopped before the log is read, so no more chunks are fed.
    peer.Stop();

    EXPECT_EQ(r.exitStatus, c.exitStatus) << Describe(folder, r);
    EXPECT_NE(r.out.find(std::string("Status: ") + c.statusLine + "\n"), std::string::npos) << Describe(folder, r);
    std::lock_guard lock(log.mutex);
    // Exactly one frame in every case, the silent peer included.
    EXPECT_EQ(log.frames, 1);
    // The streamed message, and so front(), is only evaluated when the expectation fails, that is
    // when errors is not empty.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Peer, CliClock,
    ::testing::Values(ClockCase{"GermanByDefault", {}, true, 0, "Uhrzeit und Datum programmiert"},
                      ClockCase{"English", {"--lang", "en"}, true, 0, "Time and Date programmed"},
                      ClockCase{"SilentPeer", {}, false, 1, "Uhrzeit und Datum nicht programmiert"}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velox::itest
