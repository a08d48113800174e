/*
 * Simulates a serial port on a shared clock. Scheduled arrivals wait in a time-sorted list until
 * the clock reaches them. DeliverDue then moves them into the input queue that QueuedInput and
 * Read consume. Write records each write with its time and then calls the responder, which may
 * schedule answers. WaitForInput moves the clock itself, to the next arrival or to the limit, so a
 * wait costs no real time.
 */
#include "support/scripted_port.h"

#include <algorithm>

namespace velox::test {

void ScriptedPort::ArriveAt(uint64_t atUs, std::vector<uint8_t> bytes)
{
    // upper_bound places a new arrival after any with the same time, so arrivals scheduled for one
    // moment are delivered in the order they were added.
    auto pos = std::upper_bound(m_pending.begin(), m_pending.end(), atUs,
                                [](uint64_t t, const Arrival& a) { return t < a.atUs; });
    m_pending.insert(pos, Arrival{atUs, std::move(bytes)});
}

std::vector<uint8_t> ScriptedPort::AllWritten() const
{
    std::vector<uint8_t> all;
    for (const WriteRecord& w : m_writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
}

bool ScriptedPort::Configure(uint32_t baudRate, uint8_t parity)
{
    if (baudRate == 0) return false;
    m_baud = baudRate;
    m_parity = parity;
    return true;
}

void ScriptedPort::DeliverDue()
{
    const uint64_t now = m_clock.NowUs();
    size_t due = 0;
    // Stops at the first arrival still in the future; because the list is sorted, every later one
    // is in the future too.
    while (due < m_pending.size() && m_pending[due].atUs <= now) {
        m_input.insert(m_input.end(), m_pending[due].bytes.begin(), m_pending[due].bytes.end());
        ++due;
    }
    // The delivered prefix is erased in one step after the loop, so the indices stay valid while
    // copying.
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(due));
}

size_t ScriptedPort::QueuedInput()
{
    DeliverDue();
    return m_input.size();
}

size_t ScriptedPort::Read(uint8_t* dest, size_t n)
{
    DeliverDue();
    const size_t count = std::min(n, m_input.size());
    std::copy_n(m_input.begin(), count, dest);
    m_input.erase(m_input.begin(), m_input.begin() + long(count));
    return count;
}

size_t ScriptedPort::Write(const uint8_t* data, size_t n)
{
    std::vector<uint8_t> bytes(data, data + n);
    m_writes.push_back({m_clock.NowUs(), bytes});
    // The write is recorded before the responder runs, so its time always precedes any answer the
    // responder schedules.
    if (responder) responder(*this, bytes);
    return n;
}

bool ScriptedPort::WaitForInput(uint64_t timeoutUs)
{
    // Counted before any early return, so tests can bound how often a caller waits.
    ++m_waitCalls;
    if (QueuedInput() > 0) return true;
    const uint64_t limit = m_clock.NowUs() + timeoutUs;
    // An arrival due at or before the limit ends the wait at its own time. For example, with a 50
    // ms limit and a byte due in 20 ms, the clock ends 20 ms later. Otherwise the clock runs to
    // the full limit.
    if (!m_pending.empty() && m_pending.front().atUs <= limit) {
        m_clock.SleepUntilUs(m_pending.front().atUs);
        return QueuedInput() > 0;
    }
    m_clock.SleepUntilUs(limit);
    return false;
}

PortOpener ScriptedPortOpener::Opener()
{
    return [this](const std::string& path) -> PortOpenResult {
        pathsOpened.push_back(path);
        // A set failReason wins. With no reason and no prepared port, the fixed text is used. The
        // prepared port is moved out, so a second open fails as well.
        if (!failReason.empty() || !next) return {nullptr, failReason.empty() ? "no port prepared" : failReason};
        return {std::move(next), {}};
    };
}

}  // namespace velox::test
