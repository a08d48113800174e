#pragma once
// An in-memory serial port on a clock, for dialog-level tests of the link
// primitives: bytes arrive at scripted times, an optional responder answers
// what is written, and every write is recorded with its time. Waiting for
// input moves the (virtual) clock to the next arrival or to the limit.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "serial/serial_port.h"

namespace velox::test {

class ScriptedPort final : public SerialPort {
public:
    struct WriteRecord {
        uint64_t atUs;
        std::vector<uint8_t> bytes;
    };
    // Called for every write; may schedule answers with Arrive/ArriveAt.
    using Responder = std::function<void(ScriptedPort& port, const std::vector<uint8_t>& written)>;

    explicit ScriptedPort(Clock& clock, std::string name = "scripted") : m_clock(clock), m_name(std::move(name)) {}

    // Bytes that reach the port delayUs after now (0: at once).
    void Arrive(std::vector<uint8_t> bytes, uint64_t delayUs = 0) { ArriveAt(m_clock.NowUs() + delayUs, std::move(bytes)); }
    void ArriveAt(uint64_t atUs, std::vector<uint8_t> bytes);
    Responder responder;

    const std::vector<WriteRecord>& Writes() const { return m_writes; }
    std::vector<uint8_t> AllWritten() const;
    const std::vector<bool>& RtsHistory() const { return m_rts; }
    uint8_t Parity() const { return m_parity; }
    int WaitCalls() const { return m_waitCalls; }

    // SerialPort
    bool Configure(uint32_t baudRate, uint8_t parity) override;
    uint32_t BaudRate() override { return m_baud; }
    void SetRts(bool on) override { m_rts.push_back(on); }
    size_t QueuedInput() override;
    size_t Read(uint8_t* dest, size_t n) override;
    size_t Write(const uint8_t* data, size_t n) override;
    bool WaitForInput(uint64_t timeoutUs) override;
    std::string Name() const override { return m_name; }

private:
    struct Arrival {
        uint64_t atUs;
        std::vector<uint8_t> bytes;
    };
    void DeliverDue();

    Clock& m_clock;
    std::string m_name;
    uint32_t m_baud = 9600;
    uint8_t m_parity = 0;
    std::vector<Arrival> m_pending;  // sorted by time
    std::deque<uint8_t> m_input;
    std::vector<WriteRecord> m_writes;
    std::vector<bool> m_rts;
    int m_waitCalls = 0;
};

// A port opener that hands out one prepared port (and records the paths asked
// for); the test keeps a pointer to script the port the dialog then owns.
struct ScriptedPortOpener {
    std::unique_ptr<ScriptedPort> next;
    std::string failReason;  // when set, every open fails with it
    std::vector<std::string> pathsOpened;
    PortOpener Opener();
};

}  // namespace velox::test
