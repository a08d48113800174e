/*
 * Runs one instrument model behind a simulated serial port on a virtual clock, and builds the wire
 * frames by hand for the logger and handheld instruments. Frames carry their own check bytes: an
 * additive sum, a zero sum, an XOR byte, or a DLE-stuffed XOR. Pattern gives repeatable payloads
 * from a seed. SimHost owns the clock, the model and the port. Send writes a frame, and Collect
 * reads until enough bytes arrive or the clock limit passes, noting when the last byte came. Open
 * replaces the port, so a test can reopen at a new rate after the instrument restarts.
 */
#pragma once
// A host for instrument model tests: one model behind a SimSerialPort on the
// virtual clock, and frames built here by hand from the wire tables, so the
// models are checked against the tables and not against the roads' builders.
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial_port.h"

namespace velox::sim::testing {

using Bytes = std::vector<uint8_t>;

inline uint8_t Sum(const Bytes& b)
{
    // The 0u start makes the running total unsigned, and the cast keeps its low byte; for 02 FD FF
    // the total 0x1FE gives 0xFE.
    return uint8_t(std::accumulate(b.begin(), b.end(), 0u));
}

inline Bytes WithSum(Bytes b)
{
    b.push_back(Sum(b));
    return b;
}

inline Bytes Pattern(size_t n, uint32_t seed = 1)
{
    Bytes b(n);
    uint32_t x = seed;
    for (auto& v : b) {
        // A linear congruential step that keeps bits 16 to 23, so the same seed always yields the
        // same bytes and two seeds give different payloads.
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 16);
    }
    return b;
}

// ---- logger frames ----
inline Bytes Command(uint8_t cmd, uint16_t counter = 0)
{
    // The counter goes out low byte first, so Command(0x02, 0xFFFD) is 02 FD FF followed by its
    // sum.
    return WithSum({cmd, uint8_t(counter), uint8_t(counter >> 8)});
}

inline Bytes LoggerData(uint16_t counter, const uint8_t* data, size_t n)
{
    // The length is one byte, so n above 255 would wrap; callers stay at 250 or 251.
    Bytes f{0x01, uint8_t(counter), uint8_t(counter >> 8), uint8_t(n)};
    f.insert(f.end(), data, data + n);
    return WithSum(f);
}

inline Bytes XorBlock(const uint8_t* data, size_t n)
{
    Bytes f(data, data + n);
    uint8_t x = 0;
    for (uint8_t v : f) x ^= v;
    f.push_back(x);
    return f;
}

inline Bytes DleClock(int day, int month, int year, int h, int m, int s)
{
    const Bytes payload{'P', 'D', uint8_t(day), uint8_t(month), uint8_t(year >> 8), uint8_t(year), 'T',
                        uint8_t(h), uint8_t(m), uint8_t(s)};
    Bytes f{0x10};
    uint8_t check = 0;
    for (uint8_t c : payload) {
        f.push_back(c);
        // A 0x10 payload byte is doubled on the line and left out of the XOR check, so day 16 adds
        // an extra byte but does not change the check.
        if (c == 0x10) f.push_back(0x10);
        else check ^= c;
    }
    f.push_back(check);
    // The check byte is stuffed in the same way, and 0x10 0x03 closes the frame.
    if (check == 0x10) f.push_back(0x10);
    f.push_back(0x10);
    f.push_back(0x03);
    return f;
}

// ---- handheld frames ----
inline Bytes ZeroSum(Bytes b)
{
    // The appended byte makes the frame total 0 mod 256; a sum of 0x30 gets 0xD0.
    b.push_back(uint8_t(0u - Sum(b)));
    return b;
}

inline Bytes MonitorBlock(uint16_t position, const uint8_t* data, size_t n)
{
    Bytes f{0x01, 0x30, uint8_t(position >> 8), uint8_t(position), uint8_t(n)};
    f.insert(f.end(), data, data + n);
    return ZeroSum(f);
}

inline Bytes MonitorStart() { return ZeroSum({0x06, 0x30, 0x00, 0x00, 0x55, 0x55, 0x55}); }

inline Bytes HandheldData(uint32_t position, uint32_t sector, const uint8_t* data, size_t n)
{
    // This is the offset inside the 16 KiB sector; for position 16640 in sector 1 it is 256, so
    // the frame carries 0x00 then 0x01.
    const uint32_t inSector = position - sector * 16384;
    Bytes f{0x01, uint8_t(position), uint8_t(inSector >> 8), uint8_t(n), uint8_t(n >> 8)};
    f.insert(f.end(), data, data + n);
    return WithSum(f);
}

inline Bytes ProgramSector(uint8_t sector) { return {0x02, sector, uint8_t(sector + 2)}; }
inline Bytes HandheldErase() { return {0x04, 0x04, 0x08}; }
inline Bytes ReadRequest(uint32_t a)
{
    // Address bytes go out as bits 16 to 23, then 0 to 7, then 8 to 15, followed by 00 02.
    return WithSum({0x03, uint8_t(a >> 16), uint8_t(a), uint8_t(a >> 8), 0x00, 0x02});
}

// One model, one port, the virtual clock.
class SimHost {
public:
    explicit SimHost(const std::string& type, const ModelOptions& options = {}, uint32_t baud = 57600)
        : model(MakeModel(type, options))
    {
        Open(baud);
    }

    void Open(uint32_t baud)
    {
        // The old port is destroyed before the new one is made, so two ports never exist on the
        // model at once.
        port.reset();
        port = std::make_unique<SimSerialPort>(model, clock, "sim:" + model->TypeName());
        port->Configure(baud, 0);
    }

    // Writes the frame and collects the answer: `expect` bytes, or whatever
    // came when `limitUs` of clock time have passed.
    Bytes Send(const Bytes& frame, size_t expect = 1, uint64_t limitUs = 20'000'000)
    {
        port->Write(frame.data(), frame.size());
        return Collect(expect, limitUs);
    }

    Bytes Collect(size_t expect, uint64_t limitUs = 20'000'000)
    {
        Bytes got;
        // The limit is counted on the virtual clock, not in real time.
        const uint64_t end = clock.NowUs() + limitUs;
        while (got.size() < expect) {
            const uint64_t now = clock.NowUs();
            if (now >= end) break;
            // With no input yet, the loop checks the clock again and leaves once the end has
            // passed.
            if (!port->WaitForInput(end - now)) continue;
            uint8_t buf[1024];
            const size_t n = port->Read(buf, sizeof buf);
            got.insert(got.end(), buf, buf + n);
            // Tests subtract a command's send time from this to measure how long the model took to
            // answer.
            lastByteUs = clock.NowUs();
        }
        return got;
    }

    VirtualClock clock;
    std::shared_ptr<InstrumentModel> model;
    std::unique_ptr<SimSerialPort> port;
    uint64_t lastByteUs = 0;
};

}  // namespace velox::sim::testing
