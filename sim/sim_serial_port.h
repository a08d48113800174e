#pragma once
// A serial port wired to an instrument model instead of a device. Bytes the
// program writes reach the model at their wire times; the model's replies
// become readable when their last bit has arrived. On the virtual clock a
// wait moves the clock to the next reply byte (or by the time-out); on the
// real clock it sleeps exactly that long. Closing and reopening the port
// keeps the model, as unplugging nothing keeps the instrument.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "serial/serial_port.h"
#include "sim/instrument_model.h"

namespace velox::sim {

class SimSerialPort final : public SerialPort {
public:
    SimSerialPort(std::shared_ptr<InstrumentModel> model, Clock& clock, std::string name);

    bool Configure(uint32_t baudRate, uint8_t parity) override;
    uint32_t BaudRate() override { return m_line.baud; }
    void SetRts(bool on) override;
    size_t QueuedInput() override;
    size_t Read(uint8_t* dest, size_t n) override;
    size_t Write(const uint8_t* data, size_t n) override;
    bool WaitForInput(uint64_t timeoutUs) override;
    std::string Name() const override { return m_name; }

    const LineSettings& Line() const { return m_line; }
    bool Rts() const { return m_rts; }
    InstrumentModel& Model() { return *m_model; }

private:
    void Collect();  // moves the replies that are due into the input queue

    std::shared_ptr<InstrumentModel> m_model;
    Clock& m_clock;
    std::string m_name;
    LineSettings m_line;  // a fresh port: 9600 baud, no parity
    bool m_rts = false;
    std::deque<uint8_t> m_input;
};

// Finds the model a "sim:NAME" port opens onto (NAME without the scheme);
// nullptr when there is none.
using ModelLookup = std::function<std::shared_ptr<InstrumentModel>(const std::string& name)>;

// A lookup that hands out this one model for its own type name (and for an
// empty name), so every open of "sim:OL7270" reaches the same instrument.
ModelLookup ServeModel(std::shared_ptr<InstrumentModel> model);
// A lookup that makes a model of each type on first use and keeps it.
ModelLookup KeepModels(const ModelOptions& options = {});

// An opener for "sim:NAME" (or plain "NAME") paths onto models of the lookup;
// usable as a dialog's m_PortOpener directly.
PortOpener SimPortOpener(Clock& clock, ModelLookup lookup);
// Registers the "sim" scheme with OpenSerialDevice. The clock and the models
// must outlive every port opened through it; a later call replaces the lookup.
void RegisterSimScheme(Clock& clock, ModelLookup lookup);

}  // namespace velox::sim
