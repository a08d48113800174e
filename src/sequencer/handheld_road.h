#pragma once
// The handheld roads (DA6140, OP6120, OP1730 over RS232): start handshake,
// sector programming, clock setting and flash read-back, each a timer-driven
// state machine of the dialog. A step sends a frame or looks at what has
// arrived; m_Step of the dialog says where each machine stands.
#include <cstdint>
#include <ctime>
#include <span>

#include "sequencer/handheld_frames.h"

namespace velox {

class CUploadDlg;

inline constexpr uint32_t kHandheldTickMs = 50;  // period of timers 6 to 9

namespace handheld {
// Tick budgets of the handheld machines (one tick = kHandheldTickMs).
inline constexpr uint8_t kWakeUpReplyTicks = 20;    // CPU identifier after the wake-up byte
inline constexpr uint8_t kBootHeaderPauseTicks = 10; // loader digests the boot header
inline constexpr uint8_t kBootAckTicks = 20;         // 0xAA after the boot block
inline constexpr uint8_t kMonitorAckTicks = 20;      // ACK of a monitor block
inline constexpr uint8_t kMonitorStartTicks = 20;    // ACK of the monitor start
inline constexpr uint8_t kEraseAckTicks = 100;       // erase command taken
inline constexpr uint8_t kEraseDoneTicks = 200;      // erase finished (10 s)
inline constexpr uint8_t kDataAckTicks = 20;         // ACK of a data block
inline constexpr uint8_t kSectorAckTicks = 40;       // each ACK of a program-sector command
inline constexpr uint8_t kClockAckTicks = 20;        // ACK of the clock frame
inline constexpr uint8_t kReadReplyTicks = 20;       // a 514-byte read reply
// Block size when the block-size list holds no usable number.
inline constexpr uint32_t kFallbackBlockSize = 256;
}  // namespace handheld

class CHandheldRoad {
public:
    explicit CHandheldRoad(CUploadDlg& dlg) : m_Dlg(dlg) {}
    void HandshakeStep();   // timer 9
    void ProgramStep();     // timer 7
    void ClockStep();       // timer 6
    void ReadbackStep();    // timer 8

    // One tick of timer 6, 7, 8 or 9: the machine's step again and again while
    // it moves m_Step to a new value that is not 0.
    void Tick(int timerId);

private:
    void Send(const handheld::Frame& frame);
    bool AckReceived() const;
    void ConsumeReplyByte();
    // Counts one tick down; true when the budget was already spent.
    bool CountDown();
    // ComResync; false when it gave up or was cancelled, and the run has ended.
    bool Resync();
    void AbortRun();
    void StopHandheldTimers();
    void Status(int textId);
    void FailBox(int textId);
    bool HelperFilesUsable();
    std::span<const uint8_t> BootBytes() const;
    std::span<const uint8_t> PreloadBytes() const;
    std::span<const uint8_t> FirmwareBytes() const;
    uint32_t BlockSizeFromList();
    void SendDataBlock();

    CUploadDlg& m_Dlg;
    bool m_InTick = false;
    uint8_t m_Counter = 0;       // ticks left of the current wait
    uint32_t m_Position = 0;     // committed source position (or read address)
    uint32_t m_NextPosition = 0; // behind the block in flight
    uint8_t m_Sector = 0;
    uint32_t m_BlockSize = handheld::kFallbackBlockSize;
    std::tm m_ClockTime{};
};

}  // namespace velox
