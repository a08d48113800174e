// Status line, progress bar, the one-message pump and the trace gating.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/trace.h"

namespace velox {
namespace {

// Members are built in declaration order: the virtual clock before the host that uses it, and the
// host before the dialog bound to it.
class ReportingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_DebugOut at 0 turns optional trace lines off; the listener collects each piece written
        // to the trace.
        g_DebugOut = 0;
        SetTraceListener([this](std::string_view piece) { pieces.emplace_back(piece); });
    }
    void TearDown() override
    {
        // The listener captures this, so it is removed before the fixture, and with it pieces, is
        // destroyed.
        SetTraceListener({});
        g_DebugOut = 0;
    }
    // Queues n messages that count themselves when dispatched.
    void PostMessages(int n)
    {
        // Each posted message increments dispatched when the host dispatches it, which counts how
        // many the dialog pumped.
        for (int i = 0; i < n; ++i) host.Post([this] { ++dispatched; });
    }

    std::vector<std::string> pieces;
    int dispatched = 0;
    VirtualClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};
};

TEST_F(ReportingTest, ShowStatusReturnsAtOnceWithoutPendingMessages)
{
    const uint64_t before = clock.NowUs();
    dlg.ShowStatus("Sende Daten");
    EXPECT_EQ(host.GetItemText(IDC_STATUS), "Sende Daten");
    // The virtual clock must not advance, so showing a status neither sleeps nor waits.
    EXPECT_EQ(clock.NowUs(), before);
    EXPECT_EQ(dispatched, 0);
}

TEST_F(ReportingTest, EveryUpdateDispatchesExactlyOneMessage)
{
    // Ten messages are queued so each call below has one to dispatch. ShowStatus,
    // SetProgressRange, SetProgressPos and PumpMessages each dispatch exactly one.
    PostMessages(10);
    dlg.ShowStatus("a");
    EXPECT_EQ(dispatched, 1);
    dlg.SetProgressRange(0, 4000);
    EXPECT_EQ(dispatched, 2);
    dlg.SetProgressPos(1234);
    EXPECT_EQ(dispatched, 3);
    dlg.PumpMessages();
    EXPECT_EQ(dispatched, 4);
    // The traced status line sets its text without pumping.
    dlg.ShowStatusTraced(IDC_STATUS, "b");
    EXPECT_EQ(dispatched, 4);
    EXPECT_EQ(host.ProgressLow(), 0);
    EXPECT_EQ(host.ProgressHigh(), 4000);
    EXPECT_EQ(host.GetProgressPos(), 1234);
}

TEST_F(ReportingTest, ShowStatusWritesTheFieldsOverUserEdits)
{
    dlg.m_DeviceName = "OL8460";
    dlg.m_SerialNumber = 42;
    // Text typed by the user is overwritten from m_DeviceName and m_SerialNumber on the next
    // ShowStatus.
    host.SetItemText(IDC_DEVICENAME, "typed by the user");
    dlg.ShowStatus("s");
    EXPECT_EQ(host.GetItemText(IDC_DEVICENAME), "OL8460");
    EXPECT_EQ(host.GetItemText(IDC_SERIALNUMBER), "42");
}

TEST_F(ReportingTest, TracedStatusWritesThreePiecesEvenWithoutDebugOut)
{
    dlg.ShowStatusTraced(IDC_STATUS, "Programmierung beendet 100%");
    // The trace gets a prefix, the text and a closing piece as three separate writes, although
    // g_DebugOut is 0.
    EXPECT_EQ(pieces, (std::vector<std::string>{"*** Neuer Statustext:>", "Programmierung beendet 100%", "<\n"}));
    EXPECT_EQ(host.GetItemText(IDC_STATUS), "Programmierung beendet 100%");
    pieces.clear();
    dlg.ShowStatusTraced(IDC_FILEPATH, "other");
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "other");
}

TEST_F(ReportingTest, OptionalLinesFollowDebugOut)
{
    TraceOpt("FUNCTION: ReadDeviceVersion(%d) '%s' -> ", 1, "V");
    Trace("always\n");
    // With g_DebugOut at 0 only the unconditional Trace line reaches the listener.
    EXPECT_EQ(pieces, std::vector<std::string>{"always\n"});
    g_DebugOut = 1;
    TraceOpt("FUNCTION: ReadDeviceVersion(%d) '%s' -> ", 1, "V");
    // Once enabled, TraceOpt expands its printf-style arguments before writing.
    EXPECT_EQ(pieces.back(), "FUNCTION: ReadDeviceVersion(1) 'V' -> ");
}

}  // namespace
}  // namespace velox
