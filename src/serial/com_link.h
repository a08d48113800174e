#pragma once
// Timing and results of the serial link primitives of CUploadDlg
// (OpenComPort, ComSend, ComReceive, ComWaitReceive, ComResync,
// SendDateTimeFrame).
#include <cstdint>
#include <string_view>

namespace velox {

// The fixed message box text when the chosen port does not open.
inline constexpr std::string_view kPortOpenFailedText = "Schnittstelle kann nicht geöffnet werden";

// EscapeCommFunction codes.
inline constexpr int SETRTS = 3;
inline constexpr int CLRRTS = 4;

// Index of the "DEMO" entry in the interface list.
inline constexpr int kDemoPortIndex = 6;
// Interface list texts "COM1".."COM6" map to configured device paths.
inline constexpr int kComPortCount = 6;

inline constexpr uint8_t kAck = 0x06;

// ComResync: the ten zero bytes and the answer of the same length.
inline constexpr uint32_t kResyncLength = 10;
// ComResync results besides 0 (answered).
inline constexpr int kResyncTimedOut = -2;   // no ten-byte answer within m_ResyncLimitMs
inline constexpr int kResyncCancelled = -99; // Cancel pressed, or no port to send on

// How long SendDateTimeFrame waits for the instrument's ACK after the frame
// has gone out. Generous against the original fixed count of polls: the
// frame takes 15 ms at 9600 baud and the instrument answers at once.
inline constexpr uint32_t kDateTimeAckLimitMs = 1000;

// ComSend drains at most this much stale input per send, so that a line that
// never stops babbling cannot hold the send for ever.
inline constexpr uint32_t kStaleInputDrainLimit = 65536;

// The resend window of ComResync: ten 10-bit characters at the baud rate plus
// 5 ms, computed in single precision as the instrument's timing was tuned on.
inline float ResyncWindowSeconds(uint32_t baudRate)
{
    return 1.0f / (float(baudRate) * 0.01f) + 0.005f;
}

}  // namespace velox
