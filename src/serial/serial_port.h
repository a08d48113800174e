#pragma once
// The transport under every RS232 road: a real device or pseudo-terminal
// (PosixSerialPort) or an in-memory instrument model (SimSerialPort). The
// protocol code above never asks which one it talks to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velox {

// Parity codes as the callers pass them (NOPARITY 0, EVENPARITY 2).
inline constexpr uint8_t NOPARITY = 0;
inline constexpr uint8_t EVENPARITY = 2;

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // 8 data bits, the given parity, one stop bit, no flow control.
    virtual bool Configure(uint32_t baudRate, uint8_t parity) = 0;
    virtual uint32_t BaudRate() = 0;
    // Raise or drop RTS; a line without RTS (a pseudo-terminal) ignores it.
    virtual void SetRts(bool on) = 0;
    // Bytes received and not yet read.
    virtual size_t QueuedInput() = 0;
    // Reads up to n queued bytes without blocking; returns the count read.
    virtual size_t Read(uint8_t* dest, size_t n) = 0;
    // Writes all bytes (blocking); returns the count written.
    virtual size_t Write(const uint8_t* data, size_t n) = 0;
    // Waits until input is queued or the time has passed; true when input is
    // there. A port on the virtual clock moves the clock instead of sleeping.
    virtual bool WaitForInput(uint64_t timeoutUs) = 0;
    // The device path or model name, for messages and the trace.
    virtual std::string Name() const = 0;
};

struct PortOpenResult {
    std::unique_ptr<SerialPort> port;
    std::string reason;  // why it did not open, for the trace
};

// Opens a port by its device path or scheme name ("sim:OL7270").
using PortOpener = std::function<PortOpenResult(const std::string& path)>;

// The default opener: a name "scheme:rest" whose scheme is registered goes to
// that scheme's opener (with the whole name, "sim:OL7270"); anything else is
// opened as a POSIX device path.
PortOpenResult OpenSerialDevice(const std::string& path);
// Lets a module (the in-process simulator) serve names "scheme:...".
// Registering an empty opener removes the scheme again.
void RegisterPortScheme(const std::string& scheme, PortOpener opener);

}  // namespace velox
