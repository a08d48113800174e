/*
 * Drives the handheld upload as four timer-driven state machines. They share the dialog's m_Step,
 * the global COM buffers, and this object's counter and positions. Each timer tick enters Tick,
 * which picks the step function by timer id and reruns it while m_Step moves on. A step either
 * sends one frame through Send, which clears the receive count, or polls ComReceive and looks at
 * the first reply byte. Waits are budgeted in ticks through m_Counter and CountDown. When a budget
 * is spent, a step fails the run, resends, or first calls Resync, which ends the run through
 * AbortRun when the port fails or the user cancels.
 */
#include "sequencer/handheld_road.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "dialog/controls.h"
#include "app/text_ids.h"
#include "dialog/upload_dlg.h"
#include "platform/trace.h"
#include "sequencer/cpu_ids.h"
#include "serial/com_buffers.h"
#include "serial/com_link.h"

namespace velox {

using namespace handheld;

namespace {


constexpr uint32_t kStatusClearAfterClockMs = 1000;
constexpr char kReadbackDoneText[] = "Flash gelesen";
constexpr char kUpdateOkText[] = "Update OK: ";

std::span<const uint8_t> SlotBytes(const CUploadDlg& dlg, const uint8_t* slot, uint32_t size, uint32_t capacity)
{
    // A slot that still points at the marker holds no data, whatever its count says.
    if (slot == dlg.m_NoData || slot == nullptr) return {};
    // The count is cut to the slot's capacity, so a size field larger than the buffer cannot widen
    // the span past it.
    return {slot, std::min(size, capacity)};
}

}  // namespace

// ---- shared pieces ----------------------------------------------------

std::span<const uint8_t> CHandheldRoad::BootBytes() const
{
    return SlotBytes(m_Dlg, m_Dlg.m_pBootData, m_Dlg.m_BootSize, kBootCapacity);
}

std::span<const uint8_t> CHandheldRoad::PreloadBytes() const
{
    return SlotBytes(m_Dlg, m_Dlg.m_pPreloadData, m_Dlg.m_PreloadSize, kPreloadCapacity);
}

std::span<const uint8_t> CHandheldRoad::FirmwareBytes() const
{
    return SlotBytes(m_Dlg, m_Dlg.m_pFirmwareData, m_Dlg.m_FirmwareSize, kFirmwareCapacity);
}

void CHandheldRoad::Send(const Frame& frame)
{
    // Longer frames are cut to the transmit buffer; BlockSizeFromList keeps data frames, block
    // plus six bytes, within it.
    const size_t n = std::min(frame.size(), kComBufferSize);
    std::memcpy(g_ComTxBuffer, frame.data(), n);
    g_ComTxLength = uint32_t(n);
    // Clearing the receive count before sending drops any stale reply, so the following ComReceive
    // and AckReceived see only answers to this frame.
    g_ComRxCount = 0;
    m_Dlg.ComSend();
}

// Only the first received byte is tested; bytes behind it wait for ConsumeReplyByte.
bool CHandheldRoad::AckReceived() const { return g_ComRxCount > 0 && g_ComRxBuffer[0] == velox::kAck; }

void CHandheldRoad::ConsumeReplyByte()
{
    // Commands answered twice (erase, program sector): the second answer may
    // already be behind the first in the buffer and must not be taken for it.
    if (g_ComRxCount == 0) return;
    // Example: a buffer holding two ACKs with count 2 becomes one ACK with count 1, so the next
    // step sees the second answer.
    std::memmove(g_ComRxBuffer, g_ComRxBuffer + 1, g_ComRxCount - 1);
    --g_ComRxCount;
}

bool CHandheldRoad::CountDown()
{
    // A budget of 20 returns false on 20 ticks and true on the 21st, about 1050 ms at 50 ms a
    // tick.
    if (m_Counter == 0) return true;
    --m_Counter;
    return false;
}

void CHandheldRoad::Status(int textId) { m_Dlg.ShowStatusTraced(IDC_STATUS, m_Dlg.LookupText(textId)); }

void CHandheldRoad::FailBox(int textId)
{
    m_Dlg.m_Host.MessageBox(m_Dlg.LookupText(textId), std::string(kMessageCaption), MB_OK | MB_ICONSTOP);
}

void CHandheldRoad::StopHandheldTimers()
{
    for (int id : {TIMER_HANDHELD, TIMER_PROGRAM, TIMER_READBACK, TIMER_CLOCK}) m_Dlg.m_Host.KillTimer(id);
}

bool CHandheldRoad::Resync()
{
    const int result = m_Dlg.ComResync();
    if (result >= 0) return true;
    if (result == velox::kResyncTimedOut && !g_CancelRequested.load()) {
        // The instrument retries without limit; the user learns why nothing
        // moves and ends it with Cancel.
        Trace("handheld road: no answer to the resync at step %u, retrying\n", unsigned(m_Dlg.m_Step));
        Status(TXT_NO_RS232);
        // Returning true makes the caller resend as if resynchronised; the next spent budget
        // resynchronises again.
        return true;
    }
    AbortRun();
    return false;
}

void CHandheldRoad::AbortRun()
{
    // The user cancelled, or the port is gone: the run ends here.
    const bool cancelled = g_CancelRequested.load() != 0;
    Trace("#Error handheld road ended at step %u: %s\n", unsigned(m_Dlg.m_Step),
          cancelled ? "cancelled" : "no port to resynchronise on");
    // All four timers are stopped and m_Step and m_NextTimer are cleared, so no queued machine
    // starts after the run has ended.
    StopHandheldTimers();
    m_Dlg.m_Step = 0;
    m_Dlg.m_NextTimer = 0;
    m_Dlg.m_Host.SetProgressPos(0);
    if (cancelled) {
        Status(TXT_UPLOAD_CANCELLED);
        return;
    }
    Status(TXT_TIMEOUT);
    FailBox(TXT_NO_RS232);
}

bool CHandheldRoad::HelperFilesUsable()
{
    // A boot file that ends before the boot block, or an empty preload, would
    // send nothing the loader could start; say so instead of waiting for it.
    if (BootBytes().size() <= kBootBlockOffset) {
        Trace("#Error handheld road: boot file of %u bytes ends before the boot block at 0x%X\n",
              unsigned(BootBytes().size()), unsigned(kBootBlockOffset));
        StopHandheldTimers();
        m_Dlg.ShowStatusTraced(IDC_STATUS, "");
        FailBox(TXT_BOOT_ERROR);
        return false;
    }
    if (PreloadBytes().empty()) {
        Trace("#Error handheld road: the preload file is empty\n");
        StopHandheldTimers();
        m_Dlg.ShowStatusTraced(IDC_STATUS, "");
        FailBox(TXT_PRELOAD_ERROR);
        return false;
    }
    return true;
}

void CHandheldRoad::Tick(int timerId)
{
    // A step that waits inside ComResync lets the window dispatch messages;
    // a tick of the same machine must not run inside it.
    if (m_InTick) return;
    m_InTick = true;
    // An unknown timer id leaves step null, so nothing runs, but m_InTick is still set and reset.
    void (CHandheldRoad::*step)() = nullptr;
    switch (timerId) {
    case TIMER_HANDHELD: step = &CHandheldRoad::HandshakeStep; break;
    case TIMER_PROGRAM: step = &CHandheldRoad::ProgramStep; break;
    case TIMER_READBACK: step = &CHandheldRoad::ReadbackStep; break;
    case TIMER_CLOCK: step = &CHandheldRoad::ClockStep; break;
    default: break;
    }
    while (step) {
        const uint8_t before = m_Dlg.m_Step;
        (this->*step)();
        // Example: a handshake at 0 goes to 1 and then sends the wake-up byte and moves to 2 in
        // the same tick; step 2 then polls and stops the loop if nothing came. Stopping at 0
        // matters because step 0 of every machine moves on by itself, which would restart a
        // finished machine.
        if (m_Dlg.m_Step == before || m_Dlg.m_Step == 0) break;
    }
    m_InTick = false;
}

// ---- start handshake (timer 9) ----------------------------------------

void CHandheldRoad::HandshakeStep()
{
    CUploadDlg& d = m_Dlg;
    switch (d.m_Step) {
    case 0:
        d.m_Step = 1;
        break;
    case 1:
        if (!HelperFilesUsable()) {
            d.m_Step = 0;
            break;
        }
        Send(WakeUpFrame());
        m_Counter = kWakeUpReplyTicks;
        Status(TXT_SEND_PRELOADER);
        d.m_Step = 2;
        break;
    case 2:
        d.ComReceive();
        // Unlike the other waits, this one tests the budget before looking at the receive buffer.
        if (m_Counter == 0) {
            Trace("#Error handheld handshake: no answer to the wake-up byte\n");
            d.m_Host.KillTimer(TIMER_HANDHELD);
            d.ShowStatusTraced(IDC_STATUS, "");
            FailBox(TXT_NO_RESPONSE);
            d.m_Step = 0;
            break;
        }
        --m_Counter;
        if (g_ComRxCount == 0) break;
        // Only the first reply byte is checked against the device's row; a device code with an
        // empty row refuses every byte.
        if (IsAcceptedCpuId(d.m_DeviceCode, g_ComRxBuffer[0])) {
            d.m_ErrorTextId = 0;
            d.m_Step = 3;
        } else {
            Trace("#Error handheld handshake: CPU identifier 0x%02X not accepted for device code %u\n",
                  g_ComRxBuffer[0], d.m_DeviceCode);
            d.m_ErrorTextId = TXT_UNKNOWN_CPU;
            // Step 20 shares the ending of step 13, where m_ErrorTextId decides between the
            // failure box and chaining to the next machine.
            d.m_Step = 20;
        }
        break;
    case 3:
        m_Position = kBootHeaderOffset;
        d.m_Step = 4;
        break;
    case 4: {
        const Frame header = BootHeaderFrame(BootBytes());
        // The boot block starts right behind the header that was actually sent; a full 32-byte
        // header moves it 32 bytes past kBootHeaderOffset.
        m_Position += uint32_t(header.size());
        Send(header);
        m_Counter = kBootHeaderPauseTicks;
        d.m_Step = 5;
        break;
    }
    case 5:
        // This is a plain pause of kBootHeaderPauseTicks plus one tick, without reading the port.
        if (CountDown()) d.m_Step = 6;
        break;
    case 6:
        Status(TXT_LOAD_BOOT_BLOCK);
        Send(BootBlockFrame(BootBytes(), m_Position));
        m_Counter = kBootAckTicks;
        d.m_Step = 7;
        break;
    case 7:
        d.ComReceive();
        // The loader acknowledges the boot block with kBootAck, not with the ACK byte the monitor
        // uses later.
        if (g_ComRxCount > 0 && g_ComRxBuffer[0] == kBootAck) {
            d.m_Step = 8;
            break;
        }
        if (CountDown()) {
            Trace("#Error handheld handshake: boot block not acknowledged\n");
            d.m_Host.KillTimer(TIMER_HANDHELD);
            // No message box is shown: the status asks for a restart of the target and the machine
            // stops.
            Status(TXT_RESTART_TARGET);
            d.m_Step = 0;
        }
        break;
    case 8:
        Status(TXT_LOAD_MONITOR);
        d.m_Host.SetProgressRange(0, int32_t(PreloadBytes().size()));
        d.m_Host.SetProgressPos(0);
        m_Position = 0;
        d.m_Step = 9;
        break;
    case 9: {
        const auto preload = PreloadBytes();
        const uint32_t n = MonitorBlockLength(m_Position, uint32_t(preload.size()));
        m_NextPosition = m_Position + n;
        Send(MonitorBlockFrame(uint16_t(m_Position), preload.subspan(m_Position, n)));
        m_Counter = kMonitorAckTicks;
        d.m_Host.SetProgressPos(int32_t(m_Position));
        d.m_Step = 10;
        break;
    }
    case 10:
        d.ComReceive();
        if (AckReceived()) {
            m_Position = m_NextPosition;
            // With a 500-byte preload, the blocks carry 244, 244 and 12 bytes; after the third ACK
            // the position is 500 and the monitor is started.
            d.m_Step = m_Position >= PreloadBytes().size() ? 11 : 9;
        } else if (CountDown()) {
            // m_Position was not advanced, so step 9 rebuilds the block from the same position.
            d.m_Step = 9;  // the same block again
        }
        break;
    case 11:
        Status(TXT_START_MONITOR);
        Send(MonitorStartFrame());
        m_Counter = kMonitorStartTicks;
        d.m_Step = 12;
        break;
    case 12:
        d.ComReceive();
        if (AckReceived())
            d.m_Step = 13;
        else if (CountDown())
            d.m_Step = 11;
        break;
    case 13:
    case 20:
        d.m_Host.KillTimer(TIMER_HANDHELD);
        d.m_Step = 0;
        if (d.m_ErrorTextId == TXT_UNKNOWN_CPU) {
            FailBox(TXT_UNKNOWN_CPU);
            d.ShowStatusTraced(IDC_STATUS, "");
            break;
        }
        // The handshake hands over to whichever machine the dialog put in m_NextTimer, at the same
        // 50 ms period.
        if (d.m_NextTimer != 0) d.m_Host.SetTimer(d.m_NextTimer, kHandheldTickMs);
        break;
    default:
        break;
    }
}

// ---- programming (timer 7) --------------------------------------------

uint32_t CHandheldRoad::BlockSizeFromList()
{
    const std::string text = m_Dlg.m_Host.GetItemText(IDC_BLOCKSIZE);
    uint32_t value = 0;
    // from_chars stops at the first non-digit without an error, so "256 bytes" gives 256; text
    // with no leading digit falls back.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A data block must fit the transmit buffer with its five header bytes and the sum.
    if (error != std::errc() || value == 0 || value > kComBufferSize - 6) {
        Trace("#Error block size list holds '%s': using %u\n", text.c_str(), kFallbackBlockSize);
        return kFallbackBlockSize;
    }
    return value;
}

void CHandheldRoad::SendDataBlock()
{
    const auto image = FirmwareBytes();
    const uint32_t n = DataBlockLength(m_Position, uint32_t(image.size()), m_BlockSize);
    m_NextPosition = m_Position + n;
    Send(DataBlockFrame(m_Position, m_Sector, image.subspan(m_Position, n)));
}

void CHandheldRoad::ProgramStep()
{
    CUploadDlg& d = m_Dlg;
    switch (d.m_Step) {
    case 0:
    case 1:
        Status(TXT_LOAD_PROGRAM);
        d.m_Host.SetProgressRange(0, int32_t(FirmwareBytes().size()));
        d.m_Host.SetProgressPos(0);
        d.UpdateData(true);
        m_BlockSize = BlockSizeFromList();
        m_Sector = 0;
        m_Position = 0;
        m_NextPosition = 0;
        // When Resync ends the run, m_Step is already 0 and stays there.
        if (!Resync()) break;
        d.m_Step = 2;
        break;
    case 2:
        Send(EraseFrame());
        m_Counter = kEraseAckTicks;
        d.m_Step = 3;
        break;
    case 3:
        d.ComReceive();
        if (AckReceived()) {
            // The erase is answered twice; this removes the first ACK so step 4 waits for the
            // second, which may already be buffered.
            ConsumeReplyByte();
            m_Counter = kEraseDoneTicks;
            Status(TXT_CLEAR_MEMORY);
            d.m_Step = 4;
        } else if (CountDown()) {
            d.m_Step = 2;
        }
        break;
    case 4:
        d.ComReceive();
        if (AckReceived())
            d.m_Step = 5;
        else if (CountDown())
            d.m_Step = 2;
        break;
    case 5:
        SendDataBlock();
        m_Counter = kDataAckTicks;
        Status(TXT_TRANSMIT_DATA);
        d.m_Step = 6;
        break;
    case 6:
        d.ComReceive();
        if (AckReceived()) {
            m_Position = m_NextPosition;
            d.m_Host.SetProgressPos(int32_t(m_Position));
            // Example with 256-byte blocks: an ACK moving the position from 16128 to 16384 ends
            // sector 0, so step 7 programs it. The image end also leads to 7, so a partly filled
            // last sector is programmed too.
            const bool sectorEnd = m_Position % kSectorSize == 0;
            d.m_Step = (m_Position < FirmwareBytes().size() && !sectorEnd) ? 5 : 7;
        } else if (CountDown()) {
            if (!Resync()) break;
            // m_NextPosition is discarded; the retry starts again from m_Position, the last
            // acknowledged end.
            d.m_Step = 5;  // rebuilt from the committed position
        }
        break;
    case 7:
        Send(ProgramSectorFrame(m_Sector));
        m_Counter = kSectorAckTicks;
        Status(TXT_PROGRAM_DEVICE);
        d.m_Step = 8;
        break;
    case 8:
        d.ComReceive();
        if (AckReceived()) {
            ConsumeReplyByte();
            // The second answer of the program-sector command gets a fresh budget of the same
            // length.
            m_Counter = kSectorAckTicks;
            d.m_Step = 9;
        } else if (CountDown()) {
            if (!Resync()) break;
            d.m_Step = 7;
        }
        break;
    case 9:
        d.ComReceive();
        if (AckReceived()) {
            if (m_Position < FirmwareBytes().size()) {
                // The sector number rises only after both answers, and m_Position already stands
                // at the new sector's start, so its first block has in-sector offset 0.
                ++m_Sector;
                d.m_Step = 5;
            } else {
                d.m_Step = 10;
            }
        } else if (CountDown()) {
            if (!Resync()) break;
            d.m_Step = 7;
        }
        break;
    case 10:
        d.m_Host.KillTimer(d.m_NextTimer);
        Status(TXT_PROGRAM_FINISHED);
        d.m_Host.SetProgressPos(0);
        d.m_Step = 0;
        d.m_NextTimer = 0;
        // Programming always goes on to the clock machine, which starts at its own step 0.
        d.m_Host.SetTimer(TIMER_CLOCK, kHandheldTickMs);
        break;
    default:
        break;
    }
}

// ---- clock setting (timer 6) ------------------------------------------

void CHandheldRoad::ClockStep()
{
    CUploadDlg& d = m_Dlg;
    switch (d.m_Step) {
    case 0:
    case 1:
        Status(TXT_PROGRAM_CLOCK);
        d.m_Host.SetProgressRange(0, 1);
        d.m_Host.SetProgressPos(0);
        // The time is taken once, so every resend carries the same time and the status text
        // matches what was sent.
        m_ClockTime = d.m_LocalTime();
        d.m_UpdateTimeText = FormatUpdateTime(m_ClockTime);
        d.m_Step = 2;
        break;
    case 2:
        Send(ClockFrame(m_ClockTime));
        m_Counter = kClockAckTicks;
        d.m_Step = 3;
        break;
    case 3:
        d.ComReceive();
        if (AckReceived()) {
            d.m_Step = 4;
        } else if (CountDown()) {
            if (!Resync()) break;
            d.m_Step = 2;
        }
        break;
    case 4:
        if (d.m_NextTimer != 0) d.m_Host.KillTimer(d.m_NextTimer);
        d.m_Host.KillTimer(TIMER_CLOCK);
        d.ShowStatusTraced(IDC_STATUS, kUpdateOkText + d.m_UpdateTimeText);
        d.m_Host.SetProgressPos(0);
        d.m_NextTimer = 0;
        d.m_Step = 0;
        // The status-clear timer is told which control to empty, and it fires 1000 ms after the
        // success text appears.
        d.m_StatusClearCtrl = IDC_STATUS;
        d.m_Host.SetTimer(TIMER_STATUSCLEAR, kStatusClearAfterClockMs);
        break;
    default:
        break;
    }
}

// ---- flash read-back (timer 8) ----------------------------------------

void CHandheldRoad::ReadbackStep()
{
    CUploadDlg& d = m_Dlg;
    switch (d.m_Step) {
    case 0:
    case 1:
        Status(TXT_READ_SOFTWARE);
        d.m_Host.SetProgressRange(0, int32_t(kReadbackSize));
        d.m_Host.SetProgressPos(0);
        // The buffer is the dialog's; it is made on first use when the
        // dialog has not made it yet.
        if (!d.m_pReadBuffer) d.m_pReadBuffer = new uint8_t[kReadBufferSize]();
        m_Position = 0;
        d.m_Step = 2;
        break;
    case 2:
        Send(ReadRequestFrame(m_Position));
        m_Counter = kReadReplyTicks;
        d.m_Step = 3;
        break;
    case 3: {
        d.ComReceive();
        const std::span<const uint8_t> reply(g_ComRxBuffer, g_ComRxCount);
        // A valid reply that would not fit the read buffer is treated like no reply, so the copy
        // never writes past kReadBufferSize.
        if (IsValidReadReply(reply) && m_Position + kReadBlockSize <= kReadBufferSize) {
            d.m_Host.SetProgressPos(int32_t(m_Position));
            // The ACK byte at index 0 is skipped and the trailing sum is left out, so only the 512
            // data bytes are copied.
            std::memcpy(d.m_pReadBuffer + m_Position, g_ComRxBuffer + 1, kReadBlockSize);
            m_Position += kReadBlockSize;
            // 0x80000 bytes at 512 a request take 1024 requests before step 4.
            d.m_Step = m_Position < kReadbackSize ? 2 : 4;
        } else if (CountDown()) {
            if (!Resync()) break;
            d.m_Step = 2;  // the same address again
        }
        break;
    }
    case 4:
        // This stops the timer in m_NextTimer and clears it; the read buffer keeps the data for
        // the dialog.
        d.m_Host.KillTimer(d.m_NextTimer);
        d.ShowStatusTraced(IDC_STATUS, kReadbackDoneText);
        d.m_Host.SetProgressPos(0);
        d.m_NextTimer = 0;
        d.m_Step = 0;
        break;
    default:
        break;
    }
}

}  // namespace velox
