#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velox::sim {

namespace {

struct SpeedRow {
    speed_t code;
    uint32_t baud;
};

constexpr SpeedRow kSpeeds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    {B921600, 921600},
};

uint32_t BaudOf(speed_t code)
{
    for (const SpeedRow& row : kSpeeds)
        if (row.code == code) return row.baud;
    return 0;
}

// The most bytes taken from the master at once; the host's frames are smaller.
constexpr size_t kReadChunk = 4096;
// At the end of a run the last answer must reach the host before the terminal
// goes away (closing it discards what the host has not read yet).
// Written bytes reach the host's queue a moment later, so the queue must have
// stayed empty for a while before the answer counts as read.
constexpr uint32_t kDrainLimitMs = 2000;
constexpr uint32_t kDrainQuietMs = 50;
constexpr uint32_t kDrainPauseMs = 1;
// A long answer is handed over in slices of this time, as a UART's FIFO and
// driver do, rather than one wake-up per byte.
constexpr uint64_t kDeliverSliceUs = 1000;
// With --once the terminal stays a while after the run is complete: the host
// closes and reopens its port once more when its road ends, and that open
// must still find the terminal.
constexpr uint64_t kOnceLingerUs = 5'000'000;

timespec PauseOf(uint64_t us)
{
    return {time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
}

}  // namespace

PtyServer::~PtyServer()
{
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

bool PtyServer::Open(std::string* error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(m_master);
    if (!name) {
        *error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        *error = "cannot open " + m_slavePath + ": " + std::strerror(errno);
        return false;
    }
    // Raw, so that every byte passes unchanged until the host sets its own mode;
    // 9600 baud like a fresh serial port.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(m_slave, TCSANOW, &t);
    return true;
}

LineSettings PtyServer::HostLine() const
{
    termios t{};
    if (::tcgetattr(m_slave, &t) != 0) return {};
    // A pseudo-terminal keeps the rate the host set, but always reports eight
    // bits without parity; the parity bit's time is therefore not modelled.
    return {BaudOf(::cfgetospeed(&t)), uint8_t((t.c_cflag & PARENB) ? 2 : 0)};
}

size_t PtyServer::Deliver(InstrumentModel& model, Clock& clock)
{
    std::vector<uint8_t> out;
    model.TakeOutput(clock.NowUs(), HostLine(), out);
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(m_master, out.data() + done, out.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // nobody reads and the terminal's buffer is full: the bytes are lost, as on a line
    }
    return out.size();
}

void PtyServer::Serve(InstrumentModel& model, Clock& clock, const std::atomic<bool>& stop, bool once,
                      const std::function<void(const FrameRecord&)>& onFrame)
{
    // Signals that end the run are let through only while waiting, so none is
    // lost between the check of `stop` and the wait.
    sigset_t ending, previous;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    sigset_t waitMask = previous;
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    size_t reported = 0;
    uint64_t lastDeliveryUs = 0;
    std::optional<uint64_t> completeSinceUs;
    std::vector<uint8_t> buffer(kReadChunk);
    while (!stop.load()) {
        if (Deliver(model, clock) > 0) lastDeliveryUs = clock.NowUs();
        if (onFrame) {
            const std::vector<FrameRecord> fresh = model.FramesSince(reported);
            for (const FrameRecord& f : fresh) onFrame(f);
            reported += fresh.size();
        }
        std::optional<uint64_t> next = model.NextEventUs();
        if (once && model.RunComplete() && !next) {
            if (!completeSinceUs) completeSinceUs = clock.NowUs();
            if (clock.NowUs() >= *completeSinceUs + kOnceLingerUs) break;
            next = *completeSinceUs + kOnceLingerUs;
        }

        pollfd pfd{m_master, POLLIN, 0};
        const uint64_t now = clock.NowUs();
        timespec pause{};
        if (next) {
            const uint64_t wake = std::max(*next, lastDeliveryUs + kDeliverSliceUs);
            pause = PauseOf(wake > now ? wake - now : 0);
        }
        const int ready = ::ppoll(&pfd, 1, next ? &pause : nullptr, &waitMask);
        if (ready < 0) continue;  // a signal: `stop` tells whether to end
        if (pfd.revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n > 0) model.Receive(buffer.data(), size_t(n), clock.NowUs(), HostLine());
        } else if (pfd.revents & (POLLHUP | POLLERR)) {
            // Cannot happen while the slave is held open; never spin on it.
            clock.SleepMs(10);
        }
    }
    Deliver(model, clock);
    if (once) DrainToHost(clock);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void PtyServer::DrainToHost(Clock& clock)
{
    const uint64_t end = clock.NowMs() + kDrainLimitMs;
    uint64_t quietSince = clock.NowMs();
    for (uint64_t now = quietSince; now < end && now - quietSince < kDrainQuietMs; now = clock.NowMs()) {
        int queued = 0;
        if (::ioctl(m_slave, TIOCINQ, &queued) != 0) return;
        if (queued > 0) quietSince = now;
        clock.SleepMs(kDrainPauseMs);
    }
}

}  // namespace velox::sim
