#pragma once
// The logger road (OL7270 and the OL9380 SUB board over RS232), one step per
// TIMER_UPLOAD tick or ended reply wait. It wakes the instrument's loader,
// loads a preloader and a boot block, (SUB board: loads the monitor and reads
// the serial number,) erases and programs the flash, resets the instrument,
// waits for its restart at the normal baud rate and sets its clock.
#include <cstdint>
#include <span>

namespace velox {

class CUploadDlg;

// A reply wait's length in 5 ms ticks, normal and in demo mode.
struct LoggerWaitTicks {
    int normal;
    int demo;
};

inline constexpr LoggerWaitTicks kWakeUpTicks{10, 10};
inline constexpr LoggerWaitTicks kPreloaderTicks{50, 50};
inline constexpr LoggerWaitTicks kBootBlockTicks{1560, 1560};
inline constexpr LoggerWaitTicks kEraseAckTicks{1600, 10};
inline constexpr LoggerWaitTicks kEraseDoneTicks{1200, 40};
inline constexpr LoggerWaitTicks kDataFrameTicks{520, 2};
inline constexpr LoggerWaitTicks kProgramBlockTicks{700, 5};
inline constexpr LoggerWaitTicks kResetTicks{1000, 1000};
inline constexpr LoggerWaitTicks kRestartTicks{2500, 2500};
inline constexpr LoggerWaitTicks kMonitorBlockTicks{1510, 1510};
inline constexpr LoggerWaitTicks kSubCommandTicks{10, 10};
inline constexpr LoggerWaitTicks kSubFirmwareBlockTicks{16384, 16384};

// TIMER_UPLOAD periods between the road's own steps.
inline constexpr uint32_t kEraseTickMs = 5;
inline constexpr uint32_t kDataStartTickMs = 1;
inline constexpr uint32_t kMonitorBlockTickMs = 20;
inline constexpr uint32_t kEraseAfterSerialTickMs = 20;
inline constexpr uint32_t kSubFirmwareBlockTickMs = 30;
inline constexpr uint32_t kClockShownMs = 3000;
// The serial number reply is five bytes; the wait ends at the first, so the
// rest gets this long to arrive.
inline constexpr uint32_t kSerialNumberRestMs = 50;

// The helper file the SUB board runs while it is programmed.
inline constexpr const char* kSubMonitorFile = "MONITOR8.DAT";

class CLoggerRoad {
public:
    explicit CLoggerRoad(CUploadDlg& dlg) : m_Dlg(dlg) {}
    // One step: 50 finished, -1 failed (text in m_ErrorTextId), else go on.
    int Step();

private:
    enum class Next { SameCall, Rest, Finished, Failed };

    Next RunCycle();
    Next WakeUp();                 // 0
    Next CheckCpuId();             // 1
    Next SendPreloader();          // 2
    Next CheckPreloaderReply();    // 3
    Next SendBootBlock();          // 4
    Next CheckBootReply();         // 5
    Next PrepareErase();           // 6
    Next SendErase();              // 7
    Next CheckEraseAck();          // 8, 9
    Next WaitEraseDone();          // 10
    Next StartProgramming();       // 11
    Next SendOl7270Data();         // 12, 13
    Next SendProgramBlock();       // 14
    Next AfterLastBlock();         // 15
    Next SendReset();              // 16
    Next ReopenAtNormalBaud();     // 17
    Next WaitRestart();            // 18
    Next SetClock();               // 19
    Next LoadMonitor();            // 500
    Next SendMonitorHeader();      // 501
    Next SendMonitorData();        // 502
    Next AfterMonitorBlock();      // 503
    Next StartMonitor();           // 504
    Next SendSub0A();              // 505
    Next RequestSerialNumber();    // 506
    Next TakeSerialNumber();       // 600
    Next SendSubHeader();          // 507
    Next SendSubData();            // 508
    Next AfterSubBlock();          // 509

    // Helpers.
    bool IsOl7270() const;
    bool ReplyIs(uint8_t expected) const;
    void Status(int textId);
    void Send(std::span<const uint8_t> frame);
    void SendCommand(uint8_t command, uint16_t counter);
    void Wait(int next, LoggerWaitTicks ticks, int textId, int expected, int progressMode = 0);
    Next TickTo(int cycle, uint32_t periodMs);
    Next ContinueWith(int cycle);
    Next Fail(int textId, const char* why);
    // The slot being sent still holds the buffer the phase started with (the
    // dialog frees its buffers when it ends).
    bool SourceStillLoaded(const uint8_t* slot) const;
    uint32_t BlockBoundary() const;
    void RestorePreloadFile();

    CUploadDlg& m_Dlg;
    const uint8_t* m_Source = nullptr;  // slot being sent
    uint32_t m_SourceSize = 0;
    uint32_t m_Position = 0;
    bool m_InStep = false;
    // The SUB board's monitor borrowed the preload slot; the next run puts
    // the preload file back before it sends its preloader.
    bool m_PreloadHoldsMonitor = false;
};

}  // namespace velox
