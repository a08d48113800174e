#pragma once
// A serial device or pseudo-terminal through termios: raw 8-bit characters,
// the chosen baud rate and parity, one stop bit, no flow control. The device
// is held exclusively so that two programs never talk to one instrument.
#include <cstdint>
#include <string>

#include "serial/serial_port.h"

namespace velox {

// Longest a write may stall without the driver taking a single byte.
inline constexpr int kSerialWriteStallLimitMs = 2000;

class PosixSerialPort final : public SerialPort {
public:
    // Opens and claims the device; the reason says why not, in plain words.
    static PortOpenResult Open(const std::string& path);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    bool Configure(uint32_t baudRate, uint8_t parity) override;
    uint32_t BaudRate() override;
    void SetRts(bool on) override;
    size_t QueuedInput() override;
    size_t Read(uint8_t* dest, size_t n) override;
    size_t Write(const uint8_t* data, size_t n) override;
    bool WaitForInput(uint64_t timeoutUs) override;
    std::string Name() const override { return m_path; }

    int Descriptor() const { return m_fd; }

private:
    PosixSerialPort(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    bool WaitWritable(int timeoutMs);

    int m_fd;
    std::string m_path;
    uint32_t m_baudRate = 0;
};

// The plain-words reason for a failed open of path with errno value error;
// group is the name of the group that owns the device (for EACCES).
std::string DescribeOpenError(int error, const std::string& path, const std::string& group);

// The termios speed code of a baud rate, 0 when termios has none.
uint32_t TermiosSpeedFor(uint32_t baudRate);

}  // namespace velox
