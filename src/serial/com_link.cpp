// The serial link of the dialog: opening the chosen port, the shared
// transmit and receive buffers, timed waits on the port, the resync
// handshake and the clock frame.
#include "serial/com_link.h"

#include <algorithm>
#include <charconv>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "serial/com_buffers.h"
#include "serial/dle_frame.h"

uint8_t g_ComTxBuffer[velox::kComBufferSize];
uint32_t g_ComTxLength = 0;
uint8_t g_ComRxBuffer[velox::kComBufferSize];
uint32_t g_ComRxCount = 0;

namespace velox {

namespace {

// Wait for input on the port, but no later than untilUs; without a port
// there is nothing to wait for but the time itself.
bool WaitOnPort(Clock& clock, SerialPort* port, uint64_t untilUs)
{
    const uint64_t now = clock.NowUs();
    if (now >= untilUs) return false;
    if (!port) {
        clock.SleepUntilUs(untilUs);
        return false;
    }
    return port->WaitForInput(untilUs - now);
}

// Input that the port reports but that cannot be taken (a full receive
// buffer, a failing read) would turn a wait into a spin; pace it instead.
constexpr uint64_t kStalledInputPauseUs = 1000;

void PaceStalledInput(Clock& clock, uint64_t untilUs)
{
    const uint64_t now = clock.NowUs();
    if (now < untilUs) clock.SleepUs(std::min(kStalledInputPauseUs, untilUs - now));
}

// The leading decimal number of a list text ("115200"); 0 when there is none.
uint32_t ParseBaud(const std::string& text)
{
    uint32_t value = 0;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end != first ? value : 0;
}

}  // namespace

std::string CUploadDlg::PortPathFor(const std::string& text) const
{
    for (int i = 0; i < kComPortCount; ++i)
        if (text == "COM" + std::to_string(i + 1))
            return m_ComPortPath[i].empty() ? "/dev/ttyS" + std::to_string(i) : m_ComPortPath[i];
    return text;
}

int CUploadDlg::OpenComPort(uint8_t parity)
{
    if (m_Link == 1) return 1;
    const int selected = m_Host.ComboGetCurSel(IDC_COMPORT);
    const std::string text = m_Host.ComboGetText(IDC_COMPORT, selected);
    if (selected == kDemoPortIndex) m_DemoMode = 1;
    CloseComPort();
    if (m_DemoMode) return 1;

    const std::string path = PortPathFor(text);
    PortOpenResult opened = m_PortOpener ? m_PortOpener(path) : OpenSerialDevice(path);
    if (!opened.port) {
        m_hComPort.reset();
        Trace("#Error OpenComPort: %s: %s\n", path.c_str(),
              opened.reason.empty() ? "cannot open" : opened.reason.c_str());
        m_Host.MessageBox(std::string(kPortOpenFailedText), std::string(kMessageCaption), MB_OK);
        return 0;
    }
    m_hComPort = std::move(opened.port);

    const std::string baudText = m_Host.ComboGetText(IDC_BAUDRATE, m_Host.ComboGetCurSel(IDC_BAUDRATE));
    const uint32_t baud = ParseBaud(baudText);
    if (!m_hComPort->Configure(baud, parity))
        Trace("#Error OpenComPort: %s does not take %u baud, parity %u (list text \"%s\")\n", path.c_str(),
              baud, unsigned(parity), baudText.c_str());
    // RTS only moves when a road says so, and it starts dropped.
    m_hComPort->SetRts(false);
    TraceOpt("FUNCTION: OpenComPort(%u) %s %u baud -> 1\n", unsigned(parity), path.c_str(), baud);
    return 1;
}

void CUploadDlg::ComSend()
{
    // Whatever arrived before this send is not part of its reply: take all
    // of it off the port, even when the receive buffer is full.
    g_ComRxCount = 0;
    if (m_hComPort) {
        uint8_t scratch[256];
        uint32_t drained = 0;
        while (drained < kStaleInputDrainLimit && m_hComPort->QueuedInput() > 0) {
            const size_t got = m_hComPort->Read(scratch, sizeof scratch);
            if (got == 0) break;
            drained += uint32_t(got);
        }
    }
    g_ComRxCount = 0;
    g_ComRxBuffer[0] = 0;

    if (g_ComTxLength > kComBufferSize) {
        Trace("#Error ComSend: %u bytes do not fit the transmit buffer; nothing sent\n", g_ComTxLength);
    } else if (m_hComPort && g_ComTxLength > 0) {
        const size_t written = m_hComPort->Write(g_ComTxBuffer, g_ComTxLength);
        if (written != g_ComTxLength)
            Trace("#Error ComSend: %zu of %u bytes written to %s\n", written, g_ComTxLength,
                  m_hComPort->Name().c_str());
    }
    g_ComTxLength = 0;
}

void CUploadDlg::ComReceive()
{
    if (!m_hComPort || g_ComRxCount >= kComRxCapacity) return;
    const size_t queued = m_hComPort->QueuedInput();
    if (queued == 0) return;
    const size_t n = std::min<size_t>(queued, kComRxCapacity - g_ComRxCount);
    g_ComRxCount += uint32_t(m_hComPort->Read(g_ComRxBuffer + g_ComRxCount, n));
}

uint32_t CUploadDlg::ComWaitReceive(uint32_t limitMs, uint32_t minCount)
{
    Clock& clock = m_Host.GetClock();
    const uint64_t start = clock.NowMs();
    const uint64_t end = start + limitMs;
    // minCount 0 and 1 both wait for the first byte.
    const uint32_t threshold = minCount > 0 ? minCount - 1 : 0;
    if (end <= start) return 0;

    uint64_t now = start;
    bool inputSignalled = false;
    for (;;) {
        now = clock.NowMs();
        const uint32_t before = g_ComRxCount;
        ComReceive();
        if (g_ComRxCount > threshold || now >= end) break;
        const uint64_t endUs = end * 1000;
        if (inputSignalled && g_ComRxCount == before) PaceStalledInput(clock, endUs);
        inputSignalled = WaitOnPort(clock, m_hComPort.get(), endUs);
    }
    return uint32_t(end - std::min(now, end));
}

int CUploadDlg::ComResync()
{
    if (!m_hComPort) {
        Trace("#Error ComResync: no port open\n");
        return kResyncCancelled;
    }
    Clock& clock = m_Host.GetClock();
    const uint64_t startUs = clock.NowUs();
    uint32_t sends = 0;
    for (;;) {
        std::fill_n(g_ComTxBuffer, kResyncLength, uint8_t(0));
        g_ComTxLength = kResyncLength;
        g_ComRxCount = 0;
        ComSend();
        ++sends;

        uint32_t baud = m_hComPort->BaudRate();
        if (baud == 0) baud = 9600;  // unknown rate: the slowest of the list gives the widest window
        const float window = ResyncWindowSeconds(baud);
        // The first whole microsecond past the window, where the resend falls due.
        const uint64_t t0 = clock.NowUs();
        const uint64_t windowEndUs = t0 + uint64_t(double(window) * 1e6) + 1;
        bool inputSignalled = false;
        for (;;) {
            const double elapsed = double(clock.NowUs() - t0) / 1e6;
            if (elapsed > double(window)) break;
            const uint32_t before = g_ComRxCount;
            ComReceive();
            if (g_ComRxCount == kResyncLength) {
                Trace("ComResync OK after %u sends\n", sends);
                return 0;
            }
            if (inputSignalled && g_ComRxCount == before) PaceStalledInput(clock, windowEndUs);
            inputSignalled = WaitOnPort(clock, m_hComPort.get(), windowEndUs);
        }

        // Between windows the window stays alive, and Cancel can arrive.
        PumpMessages();
        if (g_CancelRequested.load()) {
            Trace("#Error ComResync: cancelled after %u sends\n", sends);
            return kResyncCancelled;
        }
        if (!m_hComPort) {
            Trace("#Error ComResync: port closed after %u sends\n", sends);
            return kResyncCancelled;
        }
        if (clock.NowUs() - startUs >= uint64_t(m_ResyncLimitMs) * 1000) {
            Trace("#Error ComResync: no ten-byte answer within %u ms (%u sends)\n", m_ResyncLimitMs, sends);
            return kResyncTimedOut;
        }
    }
}

int CUploadDlg::SendDateTimeFrame()
{
    g_ComRxCount = 0;
    g_ComRxBuffer[0] = 0;
    if (!m_hComPort) {
        Trace("#Error SendDateTimeFrame: no port open\n");
        return -1;
    }
    const auto payload = MakeDateTimePayload(m_LocalTime());
    BuildDleFrame(payload.data(), uint32_t(payload.size()));
    ComSend();

    Clock& clock = m_Host.GetClock();
    const uint64_t deadlineUs = clock.NowUs() + uint64_t(kDateTimeAckLimitMs) * 1000;
    bool inputSignalled = false;
    for (;;) {
        const uint32_t before = g_ComRxCount;
        ComReceive();
        // Byte 0 decides: once it is there, further bytes cannot change it.
        if (g_ComRxCount > 0) {
            const int result = g_ComRxBuffer[0] == kAck ? 1 : -1;
            TraceOpt("FUNCTION: SendDateTimeFrame() reply 0x%02X -> %d\n", g_ComRxBuffer[0], result);
            return result;
        }
        if (clock.NowUs() >= deadlineUs) break;
        if (inputSignalled && g_ComRxCount == before) PaceStalledInput(clock, deadlineUs);
        inputSignalled = WaitOnPort(clock, m_hComPort.get(), deadlineUs);
    }
    Trace("#Error SendDateTimeFrame: no reply within %u ms\n", kDateTimeAckLimitMs);
    return -1;
}

void CUploadDlg::EscapeCommFunction(int function)
{
    if (!m_hComPort) return;
    if (function == SETRTS) m_hComPort->SetRts(true);
    if (function == CLRRTS) m_hComPort->SetRts(false);
}

void CUploadDlg::CloseComPort() { m_hComPort.reset(); }

}  // namespace velox
