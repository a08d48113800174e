/*
 * Runs the logger upload as a state machine keyed on m_Dlg.m_Zyklus. Each Step runs cycles until
 * one of them sends and hands control back. ContinueWith moves to the next cycle inside the same
 * call. TickTo arms TIMER_UPLOAD, and Wait starts a reply wait with the cycle to run next; the
 * dialog then calls Step again. Replies are read from g_ComRxBuffer and g_ComRxCount, and frames
 * leave through g_ComTxBuffer. The SUB board path shares the erase, program-command and reset
 * cycles with the OL7270 path, and m_ReturnZyklus tells those shared cycles where to go back to.
 */
#include "sequencer/logger_road.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "app/text_ids.h"
#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/trace.h"
#include "sequencer/logger_frames.h"
#include "serial/com_buffers.h"

namespace velox {

namespace {

// Cycles of m_Zyklus.
enum LoggerCycle : int {
    CY_AFTER_FAILURE = -1,
    CY_WAKE_UP = 0,
    CY_CPU_ID = 1,
    CY_PRELOADER = 2,
    CY_PRELOADER_REPLY = 3,
    CY_BOOT_BLOCK = 4,
    CY_BOOT_REPLY = 5,
    CY_PREPARE_ERASE = 6,
    CY_ERASE = 7,
    CY_ERASE_ACK = 8,
    CY_ERASE_ACK_ALT = 9,
    CY_ERASE_DONE = 10,
    CY_START_PROGRAMMING = 11,
    CY_DATA_FIRST = 12,
    CY_DATA_NEXT = 13,
    CY_PROGRAM_BLOCK = 14,
    CY_LAST_BLOCK_DONE = 15,
    CY_RESET = 16,
    CY_REOPEN = 17,
    CY_RESTART_WAIT = 18,
    CY_CLOCK = 19,
    CY_FINISHED = 50,
    // The SUB board cycles start at 500, and 600 runs between 506 and 507 in the flow, so the
    // numeric order is not the order the cycles run in.
    CY_MONITOR_LOAD = 500,
    CY_MONITOR_HEADER = 501,
    CY_MONITOR_DATA = 502,
    CY_MONITOR_NEXT = 503,
    CY_MONITOR_START = 504,
    CY_SUB_0A = 505,
    CY_SERIAL_REQUEST = 506,
    CY_SUB_HEADER = 507,
    CY_SUB_DATA = 508,
    CY_SUB_NEXT = 509,
    CY_SUB_END = 510,
    CY_SUB_TO_RESET = 511,
    CY_SERIAL_NUMBER = 600,
};

// What the step reports while the road goes on.
constexpr int kStepGoesOn = 0;

}  // namespace

int CLoggerRoad::Step()
{
    // Progress updates pump messages; a tick that arrives through them while a
    // step runs belongs to that step.
    if (m_InStep) return kStepGoesOn;
    // The flag is set before the loop and cleared after it, so a Step reached from inside a cycle
    // returns at once.
    m_InStep = true;
    Next next;
    // A cycle that only checks the last reply returns SameCall, so it chains straight into the
    // next send without waiting a tick. Cancel is checked between cycles.
    do {
        next = RunCycle();
    } while (next == Next::SameCall && !g_CancelRequested.load());
    m_InStep = false;
    // Cancel dispatched during the step has ended the dialog and stopped its
    // timers; the frame or wait the step went on to must not start them again.
    if (g_CancelRequested.load()) {
        Trace("#Error Logger Zyklus %d: abgebrochen\n", m_Dlg.m_Zyklus);
        // Both the tick timer and the reply timer are stopped, so no further step follows the
        // cancel.
        m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
        m_Dlg.m_Host.KillTimer(TIMER_REPLY);
        return kStepGoesOn;
    }
    // After the loop and the cancel check, next is Rest, Finished or Failed; Rest maps to
    // kStepGoesOn.
    switch (next) {
    case Next::Finished: return kRoadFinished;
    case Next::Failed: return kRoadFailed;
    default: return kStepGoesOn;
    }
}

CLoggerRoad::Next CLoggerRoad::RunCycle()
{
    switch (m_Dlg.m_Zyklus) {
    // The cycle is left at -1, so every later call that lands here beeps again.
    case CY_AFTER_FAILURE: m_Dlg.m_Host.Beep(); return Next::Rest;
    case CY_WAKE_UP: return WakeUp();
    case CY_CPU_ID: return CheckCpuId();
    case CY_PRELOADER: return SendPreloader();
    case CY_PRELOADER_REPLY: return CheckPreloaderReply();
    case CY_BOOT_BLOCK: return SendBootBlock();
    case CY_BOOT_REPLY: return CheckBootReply();
    case CY_PREPARE_ERASE: return PrepareErase();
    case CY_ERASE: return SendErase();
    case CY_ERASE_ACK:
    case CY_ERASE_ACK_ALT: return CheckEraseAck();
    case CY_ERASE_DONE: return WaitEraseDone();
    case CY_START_PROGRAMMING: return StartProgramming();
    case CY_DATA_FIRST:
    case CY_DATA_NEXT: return SendOl7270Data();
    case CY_PROGRAM_BLOCK: return SendProgramBlock();
    case CY_LAST_BLOCK_DONE: return AfterLastBlock();
    case CY_RESET: return SendReset();
    case CY_REOPEN: return ReopenAtNormalBaud();
    case CY_RESTART_WAIT: return WaitRestart();
    case CY_CLOCK: return SetClock();
    case CY_FINISHED: return Next::Finished;
    case CY_MONITOR_LOAD: return LoadMonitor();
    case CY_MONITOR_HEADER: return SendMonitorHeader();
    case CY_MONITOR_DATA: return SendMonitorData();
    case CY_MONITOR_NEXT: return AfterMonitorBlock();
    case CY_MONITOR_START: return StartMonitor();
    case CY_SUB_0A: return SendSub0A();
    case CY_SERIAL_REQUEST: return RequestSerialNumber();
    case CY_SERIAL_NUMBER: return TakeSerialNumber();
    case CY_SUB_HEADER: return SendSubHeader();
    case CY_SUB_DATA: return SendSubData();
    case CY_SUB_NEXT: return AfterSubBlock();
    // These two cycles only move the cycle on and return Rest without arming a timer or wait, so
    // getting from CY_SUB_END to CY_RESET takes two more calls.
    case CY_SUB_END: m_Dlg.m_Zyklus = CY_SUB_TO_RESET; return Next::Rest;
    case CY_SUB_TO_RESET: m_Dlg.m_Zyklus = CY_RESET; return Next::Rest;
    default: return Next::Rest;
    }
}

// ---- loader ---------------------------------------------------------------

CLoggerRoad::Next CLoggerRoad::WakeUp()
{
    // A previous SUB run can leave MONITOR8.DAT in the preload slot; the preload file is reloaded
    // before the preloader is cut from it.
    if (m_PreloadHoldsMonitor) RestorePreloadFile();
    Status(TXT_TRANSMIT_SOF);
    const uint8_t wakeUp = kLoggerWakeUp;
    Send({&wakeUp, 1});
    const auto row = AcceptedCpuIds(m_Dlg.m_DeviceCode);
    // The wait expects the device's first accepted CPU id, or -1 when the device has no accepted
    // ids.
    Wait(CY_CPU_ID, kWakeUpTicks, TXT_NO_RESPONSE, row.empty() ? -1 : row[0]);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::CheckCpuId()
{
    if (!m_Dlg.m_SimulateFlash) {
        // When flashing is simulated, the CPU id is not checked. Otherwise the first received byte
        // must be one of the device's accepted ids.
        if (g_ComRxCount == 0 || !IsAcceptedCpuId(m_Dlg.m_DeviceCode, g_ComRxBuffer[0]))
            return Fail(TXT_UNKNOWN_CPU, "unbekannte CPU-Kennung");
    }
    return ContinueWith(CY_PRELOADER);
}

CLoggerRoad::Next CLoggerRoad::SendPreloader()
{
    m_Dlg.m_FrameCounter = 0;
    // m_NoData marks an empty slot. Passing nullptr for it makes FileSlice return nullopt instead
    // of slicing that buffer.
    const auto preloader =
        FileSlice(m_Dlg.m_pPreloadData == m_Dlg.m_NoData ? nullptr : m_Dlg.m_pPreloadData,
                  m_Dlg.m_PreloadSize, kPreloaderOffset, kPreloaderLength);
    if (!preloader) return Fail(TXT_PRELOAD_ERROR, "Preloaddatei zu kurz");
    Status(TXT_SEND_PRELOADER);
    Send(*preloader);
    Wait(CY_PRELOADER_REPLY, kPreloaderTicks, TXT_PRELOAD_ERROR, kPreloaderReply);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::CheckPreloaderReply()
{
    if (!ReplyIs(kPreloaderReply)) return Fail(TXT_PRELOAD_ERROR, "falsche Antwort auf Preloader");
    return ContinueWith(CY_BOOT_BLOCK);
}

CLoggerRoad::Next CLoggerRoad::SendBootBlock()
{
    Status(TXT_LOAD_BOOT_BLOCK);
    // Only the OL7270 and the OL9380 SUB board have a boot block to send.
    if (!IsOl7270() && m_Dlg.m_DeviceCode != DEV_OL9380_SUB)
        return Fail(TXT_PRELOAD_ERROR, "kein Bootblock fuer diesen Geraetetyp");
    const auto boot = FileSlice(m_Dlg.m_pBootData == m_Dlg.m_NoData ? nullptr : m_Dlg.m_pBootData,
                                m_Dlg.m_BootSize, kBootBlockOffset, kBootBlockLength);
    if (!boot) return Fail(TXT_BOOT_ERROR, "Bootdatei zu kurz");
    Send(*boot);
    // The SUB board's boot reply is checked by LoadMonitor at cycle 500, not by CheckBootReply.
    if (IsOl7270())
        Wait(CY_BOOT_REPLY, kBootBlockTicks, TXT_PRELOAD_ERROR, kOl7270BootReply);
    else
        Wait(CY_MONITOR_LOAD, kBootBlockTicks, TXT_PRELOAD_ERROR, kSubBootReply);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::CheckBootReply()
{
    if (!ReplyIs(kOl7270BootReply)) return Fail(TXT_BOOT_ERROR, "falsche Antwort auf Bootblock");
    return ContinueWith(CY_PREPARE_ERASE);
}

// ---- erase ----------------------------------------------------------------

CLoggerRoad::Next CLoggerRoad::PrepareErase()
{
    // The erase cycles are shared. This return cycle takes the OL7270 to its data frames, while
    // TakeSerialNumber sets CY_SUB_HEADER for the SUB board.
    m_Dlg.m_ReturnZyklus = CY_DATA_FIRST;
    return TickTo(CY_ERASE, kEraseTickMs);
}

CLoggerRoad::Next CLoggerRoad::SendErase()
{
    // This stops the timer that TickTo started, so the erase command goes out once and the next
    // step comes from the reply wait.
    m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
    Status(TXT_CLEAR_MEMORY);
    SendCommand(kLoggerCmdErase, 0);
    Wait(CY_ERASE_ACK, kEraseAckTicks, TXT_ERASE_TIMEOUT, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::CheckEraseAck()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NOT_CLEARED, "Loeschen nicht bestaetigt");
    return ContinueWith(CY_ERASE_DONE);
}

CLoggerRoad::Next CLoggerRoad::WaitEraseDone()
{
    if (!IsOl7270()) return ContinueWith(CY_START_PROGRAMMING);
    // The OL7270 acknowledges the command at once and the finished erase with
    // a second ACK; only that one may end the next wait.
    m_Dlg.ComReceive();
    // If both ACKs have already arrived, the second one at index 1 ends the erase now.
    if (g_ComRxCount >= 2 && g_ComRxBuffer[1] == kAck) return ContinueWith(CY_START_PROGRAMMING);
    // Clearing the buffer keeps the command's ACK at byte 0 from passing StartProgramming's check;
    // only a newly received ACK can pass it.
    g_ComRxCount = 0;
    g_ComRxBuffer[0] = 0;
    Wait(CY_START_PROGRAMMING, kEraseDoneTicks, TXT_ERASE_TIMEOUT, kAck);
    return Next::Rest;
}

// ---- programming ------------------------------------------------------------

CLoggerRoad::Next CLoggerRoad::StartProgramming()
{
    // The SUB board reaches this cycle through ContinueWith right after its checked erase ACK, so
    // only the OL7270 has a reply to check here.
    if (IsOl7270() && !ReplyIs(kAck)) return Fail(TXT_NOT_CLEARED, "Loeschen nicht beendet");
    if (m_Dlg.m_pFirmwareData == m_Dlg.m_NoData)
        return Fail(TXT_USER_PROGRAM_ERROR, "kein Programm geladen");
    m_Position = 0;
    // The firmware slot holds its full capacity, so the demo image always fits.
    if (m_Dlg.m_DemoMode) m_Dlg.m_FirmwareSize = kDemoImageSize;
    if (m_Dlg.m_FirmwareSize == 0) return Fail(TXT_USER_PROGRAM_ERROR, "Programm ist leer");
    m_Source = m_Dlg.m_pFirmwareData;
    m_SourceSize = m_Dlg.m_FirmwareSize;
    m_Dlg.SetProgressRange(0, int32_t(m_SourceSize));
    m_Dlg.SetProgressPos(0);
    // Example: 40000 bytes / 16384 gives 2. Each data frame decrements the counter, so it goes
    // below zero and is sent as its two low bytes.
    m_Dlg.m_FrameCounter = InitialFrameCounter(m_SourceSize);
    // This goes to CY_DATA_FIRST for the OL7270 and to CY_SUB_HEADER for the SUB board.
    return TickTo(m_Dlg.m_ReturnZyklus, kDataStartTickMs);
}

CLoggerRoad::Next CLoggerRoad::SendOl7270Data()
{
    // The first frame follows StartProgramming's own check; each later frame needs the ACK of the
    // frame before it.
    if (m_Dlg.m_Zyklus == CY_DATA_NEXT && !ReplyIs(kAck))
        return Fail(TXT_USER_PROGRAM_ERROR, "Datenblock nicht bestaetigt");
    if (!SourceStillLoaded(m_Dlg.m_pFirmwareData)) return Fail(TXT_USER_PROGRAM_ERROR, "Programm entladen");
    // After a program-block command is acknowledged, the wait returns here to send the next data
    // frame.
    m_Dlg.m_ReturnZyklus = CY_DATA_NEXT;
    m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
    Status(TXT_TRANSMIT_DATA);
    const uint32_t boundary = BlockBoundary();
    // Example in demo mode: eight frames of 250 bytes reach 2000, then a 48-byte frame reaches the
    // 2048 boundary.
    const size_t n = NextChunkLength(m_Position, m_SourceSize, kOl7270MaxData, boundary);
    std::array<uint8_t, kOl7270MaxData + kOl7270DataOverhead> frame{};
    const size_t length = BuildOl7270DataFrame(frame, FrameCounterBytes(m_Dlg.m_FrameCounter),
                                               {m_Source + m_Position, n});
    if (length == 0) return Fail(TXT_USER_PROGRAM_ERROR, "kein Datenblock");
    --m_Dlg.m_FrameCounter;
    m_Position += uint32_t(n);
    int next = CY_DATA_NEXT;
    // At each block boundary the wait ends in SendProgramBlock, which sends the program command
    // before more data is sent.
    if (m_Position % boundary == 0) next = CY_PROGRAM_BLOCK;
    // After the last frame, the program command is sent and its ACK leads to AfterLastBlock
    // instead of more data.
    if (m_Position >= m_SourceSize) {
        next = CY_PROGRAM_BLOCK;
        m_Dlg.m_ReturnZyklus = CY_LAST_BLOCK_DONE;
    }
    Send({frame.data(), length});
    m_Dlg.SetProgressPos(int32_t(m_Position));
    Wait(next, kDataFrameTicks, TXT_USER_PROGRAM_ERROR, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::SendProgramBlock()
{
    if (!ReplyIs(kAck)) return Fail(TXT_USER_PROGRAM_ERROR, "Datenblock nicht bestaetigt");
    Status(TXT_PROGRAM_DEVICE);
    // The command carries the counter as it stands after the data frames already sent.
    SendCommand(kLoggerCmdProgramBlock, FrameCounterBytes(m_Dlg.m_FrameCounter));
    Wait(m_Dlg.m_ReturnZyklus, kProgramBlockTicks, TXT_USER_PROGRAM_ERROR, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::AfterLastBlock()
{
    if (!ReplyIs(kAck)) return Fail(TXT_USER_PROGRAM_ERROR, "Programmierung nicht bestaetigt");
    return ContinueWith(CY_RESET);
}

// ---- reset, restart, clock ------------------------------------------------

CLoggerRoad::Next CLoggerRoad::SendReset()
{
    m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
    Status(TXT_TRANSMIT_RESET);
    SendCommand(kLoggerCmdReset, 0);
    Wait(CY_REOPEN, kResetTicks, TXT_NO_RESPONSE, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::ReopenAtNormalBaud()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NO_RESPONSE, "Reset nicht bestaetigt");
    // The port is reopened at the device's default baud. Clearing the buffer keeps the reset ACK
    // from counting as the restart reply.
    m_Dlg.SelectDefaultBaud(m_Dlg.m_DeviceCode);
    m_Dlg.UpdateData(false);
    if (!m_Dlg.OpenComPort(NOPARITY)) return Fail(TXT_NO_RESPONSE, "Schnittstelle nicht wieder geoeffnet");
    g_ComRxCount = 0;
    g_ComRxBuffer[0] = 0;
    return ContinueWith(CY_RESTART_WAIT);
}

CLoggerRoad::Next CLoggerRoad::WaitRestart()
{
    m_Dlg.m_Host.Beep();
    Status(TXT_WAIT_AUTORESET);
    Wait(CY_CLOCK, kRestartTicks, TXT_NO_RESPONSE, kAck, -1);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::SetClock()
{
    // Only a result of 1 shows the clock as set. The saved baud is then restored and the port
    // reopened, and the result of reopening is not checked.
    Status(m_Dlg.SendDateTimeFrame() == 1 ? TXT_CLOCK_SET : TXT_CLOCK_NOT_SET);
    m_Dlg.UpdateData(false);
    m_Dlg.SelectSavedBaud();
    m_Dlg.OpenComPort(NOPARITY);
    return TickTo(CY_FINISHED, kClockShownMs);
}

// ---- SUB board: monitor and serial number ---------------------------------

CLoggerRoad::Next CLoggerRoad::LoadMonitor()
{
    // This cycle is reached from SendBootBlock's wait, so it checks the SUB board's boot reply
    // here.
    if (!ReplyIs(kSubBootReply)) return Fail(TXT_BOOT_ERROR, "falsche Antwort auf Bootblock");
    if (!m_Dlg.LoadProgramDirFile(kSubMonitorFile))
        return Fail(TXT_PRELOAD_ERROR, "MONITOR8.DAT nicht geladen");
    // The flag is set right after loading, so even if the size check below fails, the next wake-up
    // still restores the preload file.
    m_PreloadHoldsMonitor = true;
    if (m_Dlg.m_pPreloadData == m_Dlg.m_NoData || m_Dlg.m_PreloadSize == 0)
        return Fail(TXT_PRELOAD_ERROR, "MONITOR8.DAT ist leer");
    Status(TXT_LOAD_MONITOR);
    m_Position = 0;
    m_Source = m_Dlg.m_pPreloadData;
    m_SourceSize = m_Dlg.m_PreloadSize;
    m_Dlg.SetProgressRange(0, int32_t(m_SourceSize));
    // Each header carries the counter, and each data block decrements it. Example: 1000 bytes
    // starts at 4, so the headers carry 4, 3, 2 and 1.
    m_Dlg.m_FrameCounter = int(m_SourceSize / kSubMonitorChunk);
    return ContinueWith(CY_MONITOR_HEADER);
}

CLoggerRoad::Next CLoggerRoad::SendMonitorHeader()
{
    // Reached from the checked boot reply or the checked block before.
    SendCommand(kLoggerCmdData, FrameCounterBytes(m_Dlg.m_FrameCounter));
    Wait(CY_MONITOR_DATA, kMonitorBlockTicks, TXT_MONITOR_ERROR, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::SendMonitorData()
{
    if (!ReplyIs(kAck)) return Fail(TXT_MONITOR_ERROR, "Monitorkopf nicht bestaetigt");
    if (!SourceStillLoaded(m_Dlg.m_pPreloadData)) return Fail(TXT_MONITOR_ERROR, "Monitor entladen");
    --m_Dlg.m_FrameCounter;
    // A boundary of 0 means no block limit: the chunks are 250 bytes each, and the last one may be
    // shorter.
    const size_t n = NextChunkLength(m_Position, m_SourceSize, kSubMonitorChunk, 0);
    std::array<uint8_t, kSubMonitorChunk + 1> frame{};
    const size_t length = BuildBlockDataFrame(frame, {m_Source + m_Position, n});
    if (length == 0) return Fail(TXT_MONITOR_ERROR, "kein Monitorblock");
    m_Position += uint32_t(n);
    Send({frame.data(), length});
    Wait(CY_MONITOR_NEXT, kMonitorBlockTicks, TXT_MONITOR_ERROR, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::AfterMonitorBlock()
{
    if (!ReplyIs(kAck)) return Fail(TXT_MONITOR_ERROR, "Monitorblock nicht bestaetigt");
    m_Dlg.SetProgressPos(int32_t(m_Position));
    // While bytes remain, the next header follows after 20 ms; after the last block the monitor is
    // started.
    return TickTo(m_Position < m_SourceSize ? CY_MONITOR_HEADER : CY_MONITOR_START,
                  kMonitorBlockTickMs);
}

CLoggerRoad::Next CLoggerRoad::StartMonitor()
{
    m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
    // The monitor is on its way; the preload slot gets its own file back.
    RestorePreloadFile();
    Status(TXT_START_MONITOR);
    SendCommand(kLoggerCmdMonitorStart, 0);
    Wait(CY_SUB_0A, kSubCommandTicks, TXT_NO_RESPONSE, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::SendSub0A()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NO_RESPONSE, "Monitorstart nicht bestaetigt");
    SendCommand(kLoggerCmdSub0A, 0);
    Wait(CY_SERIAL_REQUEST, kSubCommandTicks, TXT_NO_RESPONSE, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::RequestSerialNumber()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NO_RESPONSE, "Kommando 0x0A nicht bestaetigt");
    SendCommand(kLoggerCmdSerialNumber, 0);
    // In demo mode the reply is filled in here, so TakeSerialNumber reads five bytes and gets
    // serial number 0.
    if (m_Dlg.m_DemoMode) {
        // Demo mode answers with an ACK and serial number 0.
        std::memset(m_Dlg.m_DemoReply, 0, kSerialNumberReplyLength);
        m_Dlg.m_DemoReply[0] = kAck;
        m_Dlg.m_DemoReplyLength = kSerialNumberReplyLength;
    }
    Wait(CY_SERIAL_NUMBER, kSubCommandTicks, TXT_NO_RESPONSE, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::TakeSerialNumber()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NO_RESPONSE, "Seriennummer nicht bestaetigt");
    // The wait ends at the first byte; the other four follow within byte times.
    if (!m_Dlg.m_DemoMode && g_ComRxCount < kSerialNumberReplyLength)
        m_Dlg.ComWaitReceive(kSerialNumberRestMs, kSerialNumberReplyLength);
    // If fewer than five bytes arrived, SerialNumberFromReply returns nullopt and the cycle fails.
    const auto serial = SerialNumberFromReply({g_ComRxBuffer, g_ComRxCount});
    if (!serial) return Fail(TXT_NO_RESPONSE, "Seriennummer unvollstaendig");
    m_Dlg.m_SerialNumber = *serial;
    m_Dlg.UpdateData(false);
    Trace("Seriennummer: %u\n", *serial);
    m_Dlg.m_ReturnZyklus = CY_SUB_HEADER;
    // The SUB board now goes through the shared erase cycles. StartProgramming then sends it to
    // CY_SUB_HEADER through m_ReturnZyklus.
    return TickTo(CY_ERASE, kEraseAfterSerialTickMs);
}

// ---- SUB board: firmware blocks ---------------------------------------------

CLoggerRoad::Next CLoggerRoad::SendSubHeader()
{
    if (!ReplyIs(kAck)) return Fail(TXT_USER_PROGRAM_ERROR, "Programmblock nicht bestaetigt");
    m_Dlg.m_Host.KillTimer(TIMER_UPLOAD);
    Status(TXT_TRANSMIT_DATA);
    SendCommand(kLoggerCmdData, FrameCounterBytes(m_Dlg.m_FrameCounter));
    Wait(CY_SUB_DATA, kSubCommandTicks, TXT_NO_RESPONSE, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::SendSubData()
{
    if (!ReplyIs(kAck)) return Fail(TXT_NO_RESPONSE, "Blockkopf nicht bestaetigt");
    if (!SourceStillLoaded(m_Dlg.m_pFirmwareData)) return Fail(TXT_USER_PROGRAM_ERROR, "Programm entladen");
    // Chunks are at most 1024 bytes and never cross a 16384-byte block, in demo mode too, unlike
    // the OL7270 boundary.
    const size_t n = NextChunkLength(m_Position, m_SourceSize, kSubFirmwareChunk, kProgramBlockSize);
    std::array<uint8_t, kSubFirmwareChunk + 1> frame{};
    const size_t length = BuildBlockDataFrame(frame, {m_Source + m_Position, n});
    if (length == 0) return Fail(TXT_USER_PROGRAM_ERROR, "kein Programmblock");
    m_Position += uint32_t(n);
    int next = CY_SUB_NEXT;
    // At a block boundary the program command is sent. Its ACK returns through m_ReturnZyklus to
    // CY_SUB_HEADER, or to CY_SUB_NEXT after the last block.
    if (m_Position % kProgramBlockSize == 0) next = CY_PROGRAM_BLOCK;
    if (m_Position >= m_SourceSize) {
        next = CY_PROGRAM_BLOCK;
        m_Dlg.m_ReturnZyklus = CY_SUB_NEXT;
    }
    --m_Dlg.m_FrameCounter;
    Send({frame.data(), length});
    Wait(next, kSubFirmwareBlockTicks, TXT_USER_PROGRAM_ERROR, kAck);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::AfterSubBlock()
{
    if (!ReplyIs(kAck)) return Fail(TXT_USER_PROGRAM_ERROR, "Programmblock nicht bestaetigt");
    m_Dlg.SetProgressPos(int32_t(m_Position));
    return TickTo(m_Position < m_SourceSize ? CY_SUB_HEADER : CY_SUB_END, kSubFirmwareBlockTickMs);
}

// ---- helpers ----------------------------------------------------------------

bool CLoggerRoad::IsOl7270() const { return m_Dlg.m_DeviceCode == DEV_OL7270; }

bool CLoggerRoad::ReplyIs(uint8_t expected) const
{
    // Only the first received byte is compared with the expected reply.
    return g_ComRxCount > 0 && g_ComRxBuffer[0] == expected;
}

void CLoggerRoad::Status(int textId) { m_Dlg.ShowStatusTraced(IDC_STATUS, m_Dlg.LookupText(textId)); }

void CLoggerRoad::Send(std::span<const uint8_t> frame)
{
    // A frame longer than kComBufferSize is cut to that length.
    const size_t n = std::min(frame.size(), kComBufferSize);
    std::memcpy(g_ComTxBuffer, frame.data(), n);
    g_ComTxLength = uint32_t(n);
    m_Dlg.ComSend();
}

void CLoggerRoad::SendCommand(uint8_t command, uint16_t counter)
{
    const auto frame = BuildCommandFrame(command, counter);
    Send(frame);
}

void CLoggerRoad::Wait(int next, LoggerWaitTicks ticks, int textId, int expected, int progressMode)
{
    // Demo mode uses the demo tick count. For example, the erase ACK wait is 10 ticks in demo mode
    // instead of 1600.
    m_Dlg.StartReplyWait(next, m_Dlg.m_DemoMode ? ticks.demo : ticks.normal, textId, expected,
                         progressMode);
}

CLoggerRoad::Next CLoggerRoad::TickTo(int cycle, uint32_t periodMs)
{
    m_Dlg.m_Zyklus = cycle;
    m_Dlg.m_Host.SetTimer(TIMER_UPLOAD, periodMs);
    return Next::Rest;
}

CLoggerRoad::Next CLoggerRoad::ContinueWith(int cycle)
{
    m_Dlg.m_Zyklus = cycle;
    return Next::SameCall;
}

CLoggerRoad::Next CLoggerRoad::Fail(int textId, const char* why)
{
    Trace("#Error Logger Zyklus %d: %s\n", m_Dlg.m_Zyklus, why);
    m_Dlg.m_ErrorTextId = textId;
    return Next::Failed;
}

bool CLoggerRoad::SourceStillLoaded(const uint8_t* slot) const
{
    // The check fails if no source was set, if the slot now holds another buffer, or if the slot
    // was emptied to m_NoData.
    return m_Source != nullptr && slot == m_Source && slot != m_Dlg.m_NoData;
}

uint32_t CLoggerRoad::BlockBoundary() const
{
    return m_Dlg.m_DemoMode ? kDemoProgramBlockSize : kProgramBlockSize;
}

void CLoggerRoad::RestorePreloadFile()
{
    m_PreloadHoldsMonitor = false;
    // With no preload file name there is nothing to reload, but the flag has already been cleared.
    if (m_Dlg.m_PreloadFileName.empty()) return;
    std::string path = m_Dlg.m_StartupPathName;
    if (!path.empty() && path.back() != '/') path += '/';
    path += m_Dlg.m_PreloadFileName;
    // If the reload fails, it is only traced, and the run goes on.
    if (m_Dlg.OpenFile(path, 2, kPreloadCapacity, m_Dlg.m_PreloadSize, m_Dlg.m_pPreloadData) <= 0)
        Trace("#Error Preloaddatei nicht wieder geladen: %s\n", path.c_str());
}

}  // namespace velox
