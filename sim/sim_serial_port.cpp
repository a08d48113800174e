/*
 * SimSerialPort stands in for a serial device by passing each port call to an InstrumentModel.
 * Every read, write, queue query and wait first calls Collect, which moves the model's replies
 * that are due by the clock's current time into a local byte queue. Written bytes go to the model
 * stamped with the current time and the line settings. The rest of the file maps a port name onto
 * a model through a lookup, builds an opener that turns "sim:NAME" paths into ports, and registers
 * that opener under the "sim" scheme.
 */
#include "sim/sim_serial_port.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace velox::sim {

SimSerialPort::SimSerialPort(std::shared_ptr<InstrumentModel> model, Clock& clock, std::string name)
    : m_model(std::move(model)), m_clock(clock), m_name(std::move(name))
{
    // The model is told of every new port, so a reopen of the same model is seen at the time it
    // happens.
    m_model->PortOpened(m_clock.NowUs());
}

bool SimSerialPort::Configure(uint32_t baudRate, uint8_t parity)
{
    // Only parity codes 0 and 2 are taken; a refused setting leaves the line as it was and
    // collects nothing.
    if (baudRate == 0 || (parity != 0 && parity != 2)) return false;
    Collect();  // what arrived at the old setting was read at the old setting
    m_line = {baudRate, parity};
    return true;
}

void SimSerialPort::SetRts(bool on)
{
    m_rts = on;
    m_model->NoteRts(on, m_clock.NowUs());
}

void SimSerialPort::Collect()
{
    std::vector<uint8_t> due;
    // The model decides from the time and the line which bytes are due and appends them to due.
    m_model->TakeOutput(m_clock.NowUs(), m_line, due);
    m_input.insert(m_input.end(), due.begin(), due.end());
}

size_t SimSerialPort::QueuedInput()
{
    Collect();
    return m_input.size();
}

size_t SimSerialPort::Read(uint8_t* dest, size_t n)
{
    Collect();
    // With n of 0 or an empty queue this returns 0 and dest is not touched.
    const size_t count = std::min(n, m_input.size());
    std::copy_n(m_input.begin(), count, dest);
    m_input.erase(m_input.begin(), m_input.begin() + ptrdiff_t(count));
    return count;
}

size_t SimSerialPort::Write(const uint8_t* data, size_t n)
{
    // Replies already due are queued before the model sees the new bytes, so they stay ahead of
    // anything those bytes provoke.
    Collect();
    m_model->Receive(data, n, m_clock.NowUs(), m_line);
    // The whole count is always reported as written.
    return n;
}

bool SimSerialPort::WaitForInput(uint64_t timeoutUs)
{
    // With a time-out of 0 the loop collects once and returns false at once if nothing arrived.
    const uint64_t deadline = m_clock.NowUs() + timeoutUs;
    for (;;) {
        Collect();
        if (!m_input.empty()) return true;
        const uint64_t now = m_clock.NowUs();
        if (now >= deadline) return false;
        // Nothing can arrive before the model's next event (a reply byte, a
        // frame judged); Collect has taken everything up to now, so that event
        // lies ahead and the clock moves at least one microsecond.
        const std::optional<uint64_t> next = m_model->NextEventUs();
        // For example, at now 1000 with deadline 3000: a next event at 1000 gives 1001, one at
        // 5000 gives 3000, and no event gives the deadline.
        const uint64_t until = next ? std::clamp(*next, now + 1, deadline) : deadline;
        m_clock.SleepUntilUs(until);
    }
}

// ---- the "sim" scheme ------------------------------------------------------

namespace {

std::string ModelNameOf(const std::string& path)
{
    constexpr std::string_view kScheme = "sim:";
    // rfind at position 0 is a prefix test: "sim:OL7270" yields "OL7270", while "OL7270" comes
    // back unchanged.
    return path.rfind(kScheme, 0) == 0 ? path.substr(kScheme.size()) : path;
}

}  // namespace

ModelLookup ServeModel(std::shared_ptr<InstrumentModel> model)
{
    return [model](const std::string& name) -> std::shared_ptr<InstrumentModel> {
        // The lambda holds its own reference to the model, so the model lives as long as any copy
        // of the lookup.
        return name.empty() || name == model->TypeName() ? model : nullptr;
    };
}

ModelLookup KeepModels(const ModelOptions& options)
{
    struct Shelf {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<InstrumentModel>> models;
    };
    auto shelf = std::make_shared<Shelf>();
    return [shelf, options](const std::string& name) -> std::shared_ptr<InstrumentModel> {
        std::lock_guard lock(shelf->mutex);
        // operator[] inserts an empty slot on first use; if MakeModel returns null, the slot stays
        // empty and the next call tries again.
        auto& slot = shelf->models[name];
        if (!slot) slot = MakeModel(name, options);
        return slot;
    };
}

PortOpener SimPortOpener(Clock& clock, ModelLookup lookup)
{
    // The clock is captured by reference and must outlive the opener and every port it opens.
    return [&clock, lookup](const std::string& path) -> PortOpenResult {
        const std::string name = ModelNameOf(path);
        std::shared_ptr<InstrumentModel> model = lookup ? lookup(name) : nullptr;
        if (!model) return {nullptr, "no simulated instrument \"" + name + "\""};
        // The port's name always carries the "sim:" prefix, even when the path had none.
        return {std::make_unique<SimSerialPort>(model, clock, "sim:" + name), {}};
    };
}

void RegisterSimScheme(Clock& clock, ModelLookup lookup)
{
    RegisterPortScheme("sim", SimPortOpener(clock, std::move(lookup)));
}

}  // namespace velox::sim
