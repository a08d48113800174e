// The dialog's serial link on the virtual clock, against a scripted port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/trace.h"
#include "serial/com_buffers.h"
#include "serial/com_link.h"
#include "serial/dle_frame.h"
#include "support/scripted_port.h"
#include "support/local_time.h"

namespace velox {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScriptedPort;
using test::ScriptedPortOpener;

// Converts milliseconds to the clock's microseconds, for example 100 * kMs is 100000.
constexpr uint64_t kMs = 1000;  // microseconds

class ComLinkTest : public ::testing::Test {
protected:
    // The scripted port is placed straight into the dialog, bypassing the opener. port keeps only
    // a raw pointer, so it must not be used once the dialog replaces or closes its port.
    void SetUp() override
    {
        g_CancelRequested = 0;
        g_ComRxCount = 0;
        g_ComTxLength = 0;
        SetTraceListener([this](std::string_view piece) { trace.append(piece); });
        dlg.m_PortOpener = opener.Opener();
        auto owned = std::make_unique<ScriptedPort>(clock);
        port = owned.get();
        dlg.m_hComPort = std::move(owned);
    }
    void TearDown() override
    {
        // The listener's lambda captures this, so it is cleared before the fixture goes away.
        SetTraceListener({});
        g_CancelRequested = 0;
    }

    // Elapsed virtual time since the fixture was built, measured from startUs.
    uint64_t ElapsedUs() const { return const_cast<VirtualClock&>(clock).NowUs() - startUs; }
    // ComSend takes its data from the global transmit buffer and length, not from arguments.
    void Send(Bytes bytes)
    {
        std::copy(bytes.begin(), bytes.end(), g_ComTxBuffer);
        g_ComTxLength = uint32_t(bytes.size());
        dlg.ComSend();
    }
    // Copies only the first g_ComRxCount bytes of the global receive buffer.
    Bytes Received() const { return Bytes(g_ComRxBuffer, g_ComRxBuffer + g_ComRxCount); }

    VirtualClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};
    ScriptedPortOpener opener;
    ScriptedPort* port = nullptr;
    std::string trace;
    // Declared after clock, so it reads an already constructed clock.
    const uint64_t startUs = clock.NowUs();
};

// ---- ComWaitReceive -------------------------------------------------------

struct WaitCase {
    const char* what;
    uint32_t limitMs;
    uint32_t minCount;
    // The milliseconds left of the limit when the wait ends, or 0 on time-out. For example, limit
    // 1000 with minCount 2 ends at the 300 ms arrival with 700 left and five bytes.
    uint32_t expectResult;
    uint32_t expectCount;
};

// One byte at 100 ms, four more at 300 ms, nothing after.
const WaitCase kWaitCases[] = {
    {"minCount 0 ends at the first byte", 1000, 0, 900, 1},
    {"minCount 1 ends at the first byte", 1000, 1, 900, 1},
    {"minCount 2 waits for the second arrival", 1000, 2, 700, 5},
    {"minCount 5 is met by the second arrival", 1000, 5, 700, 5},
    {"minCount 6 is never met: time-out", 1000, 6, 0, 5},
    {"limit before the first byte: time-out", 50, 1, 0, 0},
};

TEST_F(ComLinkTest, ComWaitReceiveEndsAtItsThresholdOrItsLimit)
{
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.what);
        g_ComRxCount = 0;
        const uint64_t t0 = clock.NowUs();
        port->ArriveAt(t0 + 100 * kMs, {0x41});
        port->ArriveAt(t0 + 300 * kMs, {0x42, 0x43, 0x44, 0x45});
        const int waitsBefore = port->WaitCalls();

        EXPECT_EQ(dlg.ComWaitReceive(c.limitMs, c.minCount), c.expectResult);
        EXPECT_EQ(g_ComRxCount, c.expectCount);
        // Elapsed time equals the limit minus the result: 1000 - 700 gives 300 ms, and a time-out
        // spends the full limit.
        EXPECT_EQ(clock.NowUs() - t0, uint64_t(c.limitMs - c.expectResult) * kMs);
        // Waiting happens on the port, once per arrival, not in a spin.
        EXPECT_LE(port->WaitCalls() - waitsBefore, 3);

        clock.SleepMs(1000);  // let the rest arrive, then start clean
        dlg.ComReceive();
    }
}

TEST_F(ComLinkTest, ComWaitReceiveWithLimitZeroReturnsAtOnceWithoutReceiving)
{
    port->Arrive({0x06, 0x07});
    // Limit 0 returns 0 at once without reading, even though bytes are already at the port.
    EXPECT_EQ(dlg.ComWaitReceive(0, 1), 0u);
    EXPECT_EQ(g_ComRxCount, 0u);
    EXPECT_EQ(ElapsedUs(), 0u);
}

TEST_F(ComLinkTest, ComWaitReceiveCountsBytesAlreadyInTheBuffer)
{
    port->Arrive({1, 2, 3});
    dlg.ComReceive();
    port->Arrive({4}, 20 * kMs);
    // Three bytes are already buffered, so minCount 4 needs only the byte at 20 ms, leaving 100 -
    // 20 = 80 ms.
    EXPECT_EQ(dlg.ComWaitReceive(100, 4), 80u);
    EXPECT_EQ(Received(), (Bytes{1, 2, 3, 4}));
}

TEST_F(ComLinkTest, ComWaitReceiveWithoutAPortTimesOutOnTheClock)
{
    dlg.CloseComPort();
    // Without a port the wait still spends the whole limit on the clock.
    EXPECT_EQ(dlg.ComWaitReceive(250, 1), 0u);
    EXPECT_EQ(ElapsedUs(), 250 * kMs);
}

TEST_F(ComLinkTest, ComReceiveNeverFillsBeyondItsCapacity)
{
    port->Arrive(Bytes(kComRxCapacity + 300, 0x55));
    // A sentinel just past the capacity detects any overrun. The second ComReceive shows that a
    // full buffer takes no more.
    g_ComRxBuffer[kComRxCapacity] = 0xEE;
    dlg.ComReceive();
    dlg.ComReceive();
    EXPECT_EQ(g_ComRxCount, kComRxCapacity);
    EXPECT_EQ(g_ComRxBuffer[kComRxCapacity], 0xEE);
    // The 300 bytes that did not fit stay queued at the port.
    EXPECT_EQ(port->QueuedInput(), 300u);
    // A wait that cannot be met with a full buffer still ends on time, paced.
    EXPECT_EQ(dlg.ComWaitReceive(20, 5000), 0u);
    EXPECT_EQ(ElapsedUs(), 20 * kMs);
    // Up to 25 waits within 20 ms allow roughly one per millisecond, but not a spin.
    EXPECT_LE(port->WaitCalls(), 25);
}

// ---- ComSend --------------------------------------------------------------

TEST_F(ComLinkTest, ComSendStartsTheReplyAtByteZero)
{
    port->Arrive({0xAA, 0xBB});
    dlg.ComReceive();
    port->Arrive({0xCC});  // still queued at the port when the send starts
    port->responder = [](ScriptedPort& p, const Bytes&) { p.Arrive({0x06, 0x01}, 2 * kMs); };

    Send({0x01, 0x02, 0x03});
    // The send clears the count, byte 0 and the transmit length. It also drops the byte still
    // queued at the port, so the reply lands at index 0.
    EXPECT_EQ(g_ComRxCount, 0u);
    EXPECT_EQ(g_ComRxBuffer[0], 0);
    EXPECT_EQ(g_ComTxLength, 0u);
    EXPECT_EQ(port->AllWritten(), (Bytes{0x01, 0x02, 0x03}));

    // The responder schedules the reply 2 ms after the write.
    EXPECT_GT(dlg.ComWaitReceive(100, 2), 0u);
    EXPECT_EQ(Received(), (Bytes{0x06, 0x01}));
}

TEST_F(ComLinkTest, ComSendDiscardsStaleInputEvenWithAFullReceiveBuffer)
{
    // 4096 bytes fill the buffer; 50 more wait at the port. None of them
    // may appear in front of the reply to the next send.
    port->Arrive(Bytes(kComRxCapacity + 50, 0x55));
    dlg.ComReceive();
    ASSERT_EQ(g_ComRxCount, kComRxCapacity);
    port->responder = [](ScriptedPort& p, const Bytes&) { p.Arrive({0x06}, 1 * kMs); };

    // The 50 bytes left at the port must be discarded too, not only the full buffer.
    Send({0x42});
    EXPECT_GT(dlg.ComWaitReceive(100, 1), 0u);
    EXPECT_EQ(Received(), (Bytes{0x06}));
}

TEST_F(ComLinkTest, ComSendRefusesALengthBeyondTheBuffer)
{
    // One byte over kComBufferSize: nothing is written, the length is reset and an error is
    // traced.
    g_ComTxLength = kComBufferSize + 1;
    dlg.ComSend();
    EXPECT_TRUE(port->Writes().empty());
    EXPECT_EQ(g_ComTxLength, 0u);
    EXPECT_NE(trace.find("#Error ComSend"), std::string::npos);
}

// ---- ComResync ------------------------------------------------------------

struct WindowCase {
    uint32_t baud;
    double windowMs;  // ten 10-bit characters plus 5 ms
};

// Worked for 9600: ten 10-bit characters are 100 bits, 100 / 9600 s is 10.417 ms, and adding 5 ms
// gives 15.417 ms.
const WindowCase kWindows[] = {
    {9600, 15.417}, {19200, 10.208}, {38400, 7.604}, {57600, 6.736}, {115200, 5.868},
};

TEST(ResyncWindow, FollowsTheBaudRate)
{
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.baud);
        // The 0.0005 ms tolerance matches the table's three decimals.
        EXPECT_NEAR(double(ResyncWindowSeconds(c.baud)) * 1000.0, c.windowMs, 0.0005);
    }
}

TEST_F(ComLinkTest, ComResyncResendsTenZerosAfterEachWindow)
{
    const Bytes zeros(10, 0);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.baud);
        // Each baud rate gets a fresh silent port. Moving it into the dialog replaces the previous
        // one, which the silent reference then no longer names.
        auto owned = std::make_unique<ScriptedPort>(clock);
        ScriptedPort& silent = *owned;
        dlg.m_hComPort = std::move(owned);
        silent.Configure(c.baud, NOPARITY);
        dlg.m_ResyncLimitMs = 100;

        const uint64_t t0 = clock.NowUs();
        EXPECT_EQ(dlg.ComResync(), kResyncTimedOut);
        const auto& writes = silent.Writes();
        ASSERT_GE(writes.size(), 3u);
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].bytes, zeros);
            if (i > 0) {
                // Consecutive sends lie one window apart, within 1 µs.
                EXPECT_NEAR(double(writes[i].atUs - writes[i - 1].atUs), c.windowMs * 1000.0, 1.0);
            }
        }
        // The bound ends it after the window in which it ran out.
        EXPECT_GE(clock.NowUs() - t0, 100 * kMs);
        // The run may overrun the 100 ms bound by at most one window, for example staying under
        // 115.418 ms at 9600.
        EXPECT_LT(clock.NowUs() - t0, 100 * kMs + uint64_t(c.windowMs * 1000) + 1);
    }
}

TEST_F(ComLinkTest, ComResyncEndsOnTenBytesEvenInPieces)
{
    port->Configure(115200, NOPARITY);
    // Ten bytes arrive in two pieces, 1 and 2 ms after the write. Together they count as one
    // answer, so there is one send and 2 ms in all.
    port->responder = [](ScriptedPort& p, const Bytes&) {
        p.Arrive(Bytes(6, 0), 1 * kMs);
        p.Arrive(Bytes(4, 0), 2 * kMs);
    };
    EXPECT_EQ(dlg.ComResync(), 0);
    EXPECT_EQ(port->Writes().size(), 1u);
    EXPECT_EQ(g_ComRxCount, 10u);
    EXPECT_EQ(ElapsedUs(), 2 * kMs);
    EXPECT_NE(trace.find("ComResync OK"), std::string::npos);
}

TEST_F(ComLinkTest, ComResyncTakesElevenBytesForNoAnswerAndResends)
{
    port->Configure(19200, NOPARITY);
    int sends = 0;
    port->responder = [&sends](ScriptedPort& p, const Bytes&) {
        // The first answer has eleven bytes and is not accepted, so a second send follows one
        // 19200 window (10.208 ms) later. Its ten-byte answer ends the resync.
        p.Arrive(Bytes(++sends == 1 ? 11 : 10, 0), 1 * kMs);
    };
    EXPECT_EQ(dlg.ComResync(), 0);
    ASSERT_EQ(port->Writes().size(), 2u);
    EXPECT_NEAR(double(port->Writes()[1].atUs - port->Writes()[0].atUs), 10208.0, 1.0);
}

TEST_F(ComLinkTest, ComResyncWaitsOutAnInstrumentThatAnswersLate)
{
    // Busy for 20 s (a sector erase, say), then it answers: far inside the bound.
    port->Configure(115200, NOPARITY);
    port->responder = [this](ScriptedPort& p, const Bytes&) {
        // Only writes made after 20 s are answered, 40 ms later. The resend can come up to one
        // 5.868 ms window after 20 s, so the end falls before 20.050 s.
        if (clock.NowUs() - startUs >= 20'000 * kMs) p.Arrive(Bytes(10, 0), 40 * kMs);
    };
    EXPECT_EQ(dlg.ComResync(), 0);
    EXPECT_GE(ElapsedUs(), 20'040 * kMs);
    EXPECT_LT(ElapsedUs(), 20'050 * kMs);
}

TEST_F(ComLinkTest, ComResyncGivesUpOnASilentLineAfterItsBound)
{
    port->Configure(9600, NOPARITY);
    // The default bound is 30000 ms. At 9600 the end may overrun by up to one 15.417 ms window,
    // hence the 30016 ms ceiling.
    EXPECT_EQ(dlg.m_ResyncLimitMs, 30000u);
    EXPECT_EQ(dlg.ComResync(), kResyncTimedOut);
    EXPECT_GE(ElapsedUs(), 30'000 * kMs);
    EXPECT_LT(ElapsedUs(), 30'016 * kMs);
    EXPECT_NE(trace.find("#Error ComResync: no ten-byte answer within 30000 ms"), std::string::npos);
}

TEST_F(ComLinkTest, ComResyncHearsCancelBetweenWindows)
{
    port->Configure(57600, NOPARITY);
    // Cancel arrives as a window message; only pumping lets it in.
    host.Post([] { g_CancelRequested = 1; });
    // The posted task runs only when the host pumps messages, so ComResync must pump between
    // windows. One send goes out before the flag is seen.
    EXPECT_EQ(dlg.ComResync(), kResyncCancelled);
    EXPECT_EQ(port->Writes().size(), 1u);
    EXPECT_NE(trace.find("#Error ComResync: cancelled"), std::string::npos);
}

TEST_F(ComLinkTest, ComResyncWithoutAPortReturnsAtOnce)
{
    dlg.CloseComPort();
    // With no port, resync returns the cancel code at once, not the time-out code.
    EXPECT_EQ(dlg.ComResync(), kResyncCancelled);
    EXPECT_EQ(ElapsedUs(), 0u);
}

// ---- SendDateTimeFrame ----------------------------------------------------

TEST_F(ComLinkTest, SendDateTimeFrameSendsTheClockFrame)
{
    // Day 16 is DLE: stuffed on the wire and left out of the check.
    dlg.m_LocalTime = [] { return test::LocalTime(2012, 3, 16, 14, 7, 9); };
    port->responder = [](ScriptedPort& p, const Bytes&) { p.Arrive({kAck}, 5 * kMs); };
    EXPECT_EQ(dlg.SendDateTimeFrame(), 1);
    // The wire bytes are written out literally instead of built with MakeDleFrame, so stuffing and
    // the check byte are pinned independently.
    EXPECT_EQ(port->AllWritten(), (Bytes{0x10, 'P', 'D', 0x10, 0x10, 0x03, 0x07, 0xDC, 'T', 0x0E, 0x07, 0x09,
                                         0x98, 0x10, 0x03}));
}

struct AckCase {
    const char* what;
    Bytes staleBeforeSend;  // arrives before the frame goes out
    Bytes reply;
    uint64_t replyDelayMs;
    // 1 for an ACK in byte 0 within the bound, -1 otherwise.
    int expect;
    uint64_t expectElapsedMs;
};

// kDateTimeAckLimitMs - 1 and + 1 probe both sides of the bound. An ACK after the bound still ends
// the wait at the bound, not at its arrival.
const AckCase kAckCases[] = {
    {"ACK at once", {}, {kAck}, 3, 1, 3},
    {"ACK late but inside the bound", {}, {kAck, 0x00}, kDateTimeAckLimitMs - 1, 1, kDateTimeAckLimitMs - 1},
    {"NAK ends it at once", {}, {0x15}, 3, -1, 3},
    {"silence until the bound", {}, {}, 0, -1, kDateTimeAckLimitMs},
    {"ACK after the bound is too late", {}, {kAck}, kDateTimeAckLimitMs + 1, -1, kDateTimeAckLimitMs},
    {"a stale ACK from before the send does not count", {kAck}, {}, 0, -1, kDateTimeAckLimitMs},
};

TEST_F(ComLinkTest, SendDateTimeFrameAcceptsOnlyAnAckInByteZero)
{
    dlg.m_LocalTime = [] { return test::LocalTime(2024, 12, 31, 23, 59, 58); };
    for (const AckCase& c : kAckCases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<ScriptedPort>(clock);
        ScriptedPort& p = *owned;
        dlg.m_hComPort = std::move(owned);
        // A byte queued before the send must be discarded when the frame goes out, or it would be
        // read as the answer.
        if (!c.staleBeforeSend.empty()) p.Arrive(c.staleBeforeSend);
        // Captures c by reference; each table element outlives the SendDateTimeFrame call that
        // uses it.
        p.responder = [&c](ScriptedPort& q, const Bytes&) {
            if (!c.reply.empty()) q.Arrive(c.reply, c.replyDelayMs * kMs);
        };
        const uint64_t t0 = clock.NowUs();
        EXPECT_EQ(dlg.SendDateTimeFrame(), c.expect);
        EXPECT_EQ(clock.NowUs() - t0, c.expectElapsedMs * kMs);
        // Exactly one write per case: no resend after a NAK or a time-out.
        EXPECT_EQ(p.Writes().size(), 1u);
    }
}

TEST_F(ComLinkTest, SendDateTimeFrameWithoutAPortFails)
{
    dlg.CloseComPort();
    // Without a port, the frame fails at once with -1 and spends no time.
    EXPECT_EQ(dlg.SendDateTimeFrame(), -1);
    EXPECT_EQ(ElapsedUs(), 0u);
}

// ---- OpenComPort, RTS and the interface list -------------------------------

constexpr int kBaud115200 = 4;

TEST_F(ComLinkTest, OpenComPortOpensTheMappedPathAndConfiguresIt)
{
    // COM entries map to m_ComPortPath by number minus one, so the third entry opens index 2's
    // path.
    dlg.m_ComPortPath[2] = "/dev/ttyUSB7";
    host.ComboSetCurSel(IDC_COMPORT, 2);  // COM3
    host.ComboSetCurSel(IDC_BAUDRATE, kBaud115200);
    auto next = std::make_unique<ScriptedPort>(clock, "next");
    ScriptedPort* opened = next.get();
    opener.next = std::move(next);

    EXPECT_EQ(dlg.OpenComPort(EVENPARITY), 1);
    EXPECT_EQ(opener.pathsOpened, (std::vector<std::string>{"/dev/ttyUSB7"}));
    ASSERT_EQ(dlg.m_hComPort.get(), opened);  // the port open before was closed
    EXPECT_EQ(opened->BaudRate(), 115200u);
    EXPECT_EQ(opened->Parity(), EVENPARITY);
    // The open sets RTS off once. EscapeCommFunction then appends true for SETRTS and false for
    // CLRRTS.
    EXPECT_EQ(opened->RtsHistory(), (std::vector<bool>{false}));

    dlg.EscapeCommFunction(SETRTS);
    dlg.EscapeCommFunction(CLRRTS);
    EXPECT_EQ(opened->RtsHistory(), (std::vector<bool>{false, true, false}));
}

TEST_F(ComLinkTest, OpenComPortWithDemoClosesThePortAndOpensNothing)
{
    host.ComboSetCurSel(IDC_COMPORT, kDemoPortIndex);
    // Selecting the demo entry returns success, sets demo mode and drops the open port without
    // calling the opener.
    EXPECT_EQ(dlg.OpenComPort(NOPARITY), 1);
    EXPECT_EQ(dlg.m_DemoMode, 1);
    EXPECT_EQ(dlg.m_hComPort, nullptr);
    EXPECT_TRUE(opener.pathsOpened.empty());

    // Demo mode stays on for later opens, even with a COM entry selected.
    host.ComboSetCurSel(IDC_COMPORT, 0);
    EXPECT_EQ(dlg.OpenComPort(NOPARITY), 1);
    EXPECT_TRUE(opener.pathsOpened.empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(ComLinkTest, OpenComPortOnTheUsbLinkLeavesAnOpenPortAlone)
{
    // With m_Link set to 1, the demo selection neither sets demo mode nor touches the open port or
    // the opener.
    dlg.m_Link = 1;
    host.ComboSetCurSel(IDC_COMPORT, kDemoPortIndex);
    EXPECT_EQ(dlg.OpenComPort(NOPARITY), 1);
    EXPECT_EQ(dlg.m_hComPort.get(), port);
    EXPECT_EQ(dlg.m_DemoMode, 0);
    EXPECT_TRUE(opener.pathsOpened.empty());
}

TEST_F(ComLinkTest, OpenComPortThatFailsSaysSoAndTracesWhy)
{
    host.ComboSetCurSel(IDC_COMPORT, 0);
    host.ComboSetCurSel(IDC_BAUDRATE, kBaud115200);
    // A set failReason makes the opener fail. The user sees a fixed message, while the trace
    // carries both the path and the reason.
    opener.failReason = "busy: another program is using /dev/ttyS0";

    EXPECT_EQ(dlg.OpenComPort(NOPARITY), 0);
    EXPECT_EQ(dlg.m_hComPort, nullptr);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, "Schnittstelle kann nicht geöffnet werden");
    // Only the button bits of the type are compared, masked with kMessageBoxButtonMask.
    EXPECT_EQ(host.MessageBoxes()[0].type & kMessageBoxButtonMask, unsigned(MB_OK));
    EXPECT_NE(trace.find("#Error OpenComPort: /dev/ttyS0: busy: another program is using /dev/ttyS0"),
              std::string::npos);
}

TEST(PortPathFor, MapsComEntriesAndPassesPathsThrough)
{
    VirtualClock clock;
    HeadlessHost host(clock);
    CUploadDlg dlg(host);
    // Only kComPortCount COM names have mapped paths. COM7 lies past them and comes back
    // unchanged, like any other text.
    for (int i = 0; i < kComPortCount; ++i) dlg.m_ComPortPath[i] = "/dev/port" + std::to_string(i);
    const std::pair<std::string, std::string> cases[] = {
        {"COM1", "/dev/port0"},
        {"COM6", "/dev/port5"},
        {"COM7", "COM7"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {"sim:OL7270", "sim:OL7270"},
    };
    for (const auto& [text, path] : cases) EXPECT_EQ(dlg.PortPathFor(text), path) << text;
}

TEST_F(ComLinkTest, OpenComPortOpensAFoundDeviceByItsPath)
{
    // A found device is added under its own path, which PortPathFor passes through unchanged.
    const int index = host.ComboAddString(IDC_COMPORT, "/dev/ttyACM0");
    host.ComboSetCurSel(IDC_COMPORT, index);
    // Baud index 0 gives 9600, as the check below confirms.
    host.ComboSetCurSel(IDC_BAUDRATE, 0);
    opener.next = std::make_unique<ScriptedPort>(clock);
    EXPECT_EQ(dlg.OpenComPort(NOPARITY), 1);
    EXPECT_EQ(opener.pathsOpened, (std::vector<std::string>{"/dev/ttyACM0"}));
    EXPECT_EQ(dlg.m_hComPort->BaudRate(), 9600u);
}

}  // namespace
}  // namespace velox
