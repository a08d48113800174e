// The dialog's serial link in real time over a pseudo-terminal: the same
// primitives as on the virtual clock, now with PosixSerialPort and poll().
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "serial/com_buffers.h"
#include "serial/com_link.h"
#include "serial/dle_frame.h"
#include "support/local_time.h"

namespace velox {
namespace {

using Bytes = std::vector<uint8_t>;

// Measures CPU time of the calling thread only, in milliseconds, so an idle wait can be told from
// a busy one whatever the answering thread does.
double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// An instrument on the master side of a pseudo-terminal, answering in its
// own thread: every time it has read `expect` bytes it writes `answer`.
class PtyInstrument {
public:
    PtyInstrument()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // m_path stays empty if any pseudo-terminal setup step fails; SetUp asserts on that.
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) m_path = ::ptsname(m_master);
    }
    // The thread is stopped and joined before the master is closed, so it never reads a closed
    // descriptor.
    ~PtyInstrument()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_master >= 0) ::close(m_master);
    }
    const std::string& Path() const { return m_path; }
    const Bytes& Heard() const { return m_heard; }  // read after the thread has stopped

    void AnswerEvery(size_t expect, Bytes answer)
    {
        m_thread = std::thread([this, expect, answer] {
            size_t pending = 0;
            while (!m_stop) {
                pollfd pfd{m_master, POLLIN, 0};
                // The 10 ms poll timeout lets the loop notice m_stop within about 10 ms.
                if (::poll(&pfd, 1, 10) <= 0 || !(pfd.revents & POLLIN)) continue;
                uint8_t buffer[512];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0) continue;
                m_heard.insert(m_heard.end(), buffer, buffer + n);
                pending += size_t(n);
                // Bytes are counted across reads, so a block split over several reads still earns
                // its answer. For example, 25 bytes with expect 10 send two answers and leave 5
                // pending.
                while (pending >= expect) {
                    pending -= expect;
                    (void)!::write(m_master, answer.data(), answer.size());
                }
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    int m_master = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    Bytes m_heard;
};

class ComLinkPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(instrument.Path().empty());
        // The link works through process-wide globals, so they are reset before each test.
        g_CancelRequested = 0;
        g_ComRxCount = 0;
        // The pseudo-terminal path is added as its own combo entry and selected, so OpenComPort
        // opens it by path.
        const int entry = host.ComboAddString(IDC_COMPORT, instrument.Path());
        host.ComboSetCurSel(IDC_COMPORT, entry);
        host.ComboSetCurSel(IDC_BAUDRATE, 4);  // 115200
        ASSERT_EQ(dlg.OpenComPort(NOPARITY), 1);
        ASSERT_NE(dlg.m_hComPort, nullptr);
    }

    // Declared first, so its path exists before SetUp and it is destroyed after the dialog.
    PtyInstrument instrument;
    RealClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};
};

TEST_F(ComLinkPtyTest, ClockFrameIsAcknowledged)
{
    dlg.m_LocalTime = [] { return test::LocalTime(2012, 1, 2); };
    const uint8_t payload[] = {'P', 'D', 2, 1, 0x07, 0xDC, 'T', 0, 0, 0};
    const Bytes frame = MakeDleFrame(payload);
    // Sends one ACK for each full frame's worth of bytes heard.
    instrument.AnswerEvery(frame.size(), {kAck});

    EXPECT_EQ(dlg.SendDateTimeFrame(), 1);
    instrument.Stop();
    // Equality shows exactly one frame went out and nothing else.
    EXPECT_EQ(instrument.Heard(), frame);
}

TEST_F(ComLinkPtyTest, ResyncIsAnsweredByTenBytes)
{
    // Every ten bytes heard are answered with ten bytes, which ComResync treats as success (0).
    instrument.AnswerEvery(10, Bytes(10, 0x00));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dlg.ComResync(), 0);
    // Two seconds is far below the 30 s default bound, so this rules out a resync that ran to its
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(ComLinkPtyTest, WaitingForASilentInstrumentLeavesTheCpuIdle)
{
    const double cpu0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dlg.ComWaitReceive(300, 1), 0u);
    const auto waited = std::chrono::steady_clock::now() - t0;
    // The 299 ms floor leaves slack for clock granularity.
    EXPECT_GE(waited, std::chrono::milliseconds(299));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    // A spinning wait would burn the whole 300 ms.
    EXPECT_LT(ThreadCpuMs() - cpu0, 30.0);

    // A lower bound keeps the silent-line resync short in real time; the 40 ms budget allows for
    // its repeated sends.
    dlg.m_ResyncLimitMs = 200;
    const double cpu1 = ThreadCpuMs();
    EXPECT_EQ(dlg.ComResync(), kResyncTimedOut);
    EXPECT_LT(ThreadCpuMs() - cpu1, 40.0);
}

TEST_F(ComLinkPtyTest, SecondProgramCannotOpenThePortInUse)
{
    HeadlessHost otherHost{clock};
    CUploadDlg other{otherHost};
    const int entry = otherHost.ComboAddString(IDC_COMPORT, instrument.Path());
    otherHost.ComboSetCurSel(IDC_COMPORT, entry);
    otherHost.ComboSetCurSel(IDC_BAUDRATE, 4);
    // The first dialog still holds the same path open. The second open returns 0 and raises
    // exactly one message box.
    EXPECT_EQ(other.OpenComPort(NOPARITY), 0);
    ASSERT_EQ(otherHost.MessageBoxes().size(), 1u);
    EXPECT_EQ(otherHost.MessageBoxes()[0].text, kPortOpenFailedText);
}

}  // namespace
}  // namespace velox
