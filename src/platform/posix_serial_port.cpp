/*
 * Opens and drives a serial device through termios and ioctl. Open gets a non-blocking descriptor,
 * checks that it is a terminal, claims it with an advisory lock and TIOCEXCL, asks for low latency
 * and drops RTS. Any failure closes the descriptor and returns a plain-words reason from
 * DescribeOpenError. Configure sets raw 8-bit framing, speed and parity, using the speed table in
 * both directions. Reads never wait, so callers wait with WaitForInput; Write waits for room
 * itself through WaitWritable.
 */
#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <cerrno>
#include <cstring>

namespace velox {

namespace {

struct SpeedEntry {
    uint32_t baud;
    speed_t code;
};

// Termios speeds are symbolic codes, not baud numbers, so each rate needs its own row; a rate
// missing here cannot be configured.
constexpr std::array kSpeeds{
    SpeedEntry{.baud = 50, .code = B50},           SpeedEntry{.baud = 75, .code = B75},
    SpeedEntry{.baud = 110, .code = B110},         SpeedEntry{.baud = 134, .code = B134},
    SpeedEntry{.baud = 150, .code = B150},         SpeedEntry{.baud = 200, .code = B200},
    SpeedEntry{.baud = 300, .code = B300},         SpeedEntry{.baud = 600, .code = B600},
    SpeedEntry{.baud = 1200, .code = B1200},       SpeedEntry{.baud = 1800, .code = B1800},
    SpeedEntry{.baud = 2400, .code = B2400},       SpeedEntry{.baud = 4800, .code = B4800},
    SpeedEntry{.baud = 9600, .code = B9600},       SpeedEntry{.baud = 19200, .code = B19200},
    SpeedEntry{.baud = 38400, .code = B38400},     SpeedEntry{.baud = 57600, .code = B57600},
    SpeedEntry{.baud = 115200, .code = B115200},   SpeedEntry{.baud = 230400, .code = B230400},
    SpeedEntry{.baud = 460800, .code = B460800},   SpeedEntry{.baud = 500000, .code = B500000},
    SpeedEntry{.baud = 576000, .code = B576000},   SpeedEntry{.baud = 921600, .code = B921600},
    SpeedEntry{.baud = 1000000, .code = B1000000}, SpeedEntry{.baud = 1152000, .code = B1152000},
    SpeedEntry{.baud = 1500000, .code = B1500000}, SpeedEntry{.baud = 2000000, .code = B2000000},
    SpeedEntry{.baud = 2500000, .code = B2500000}, SpeedEntry{.baud = 3000000, .code = B3000000},
    SpeedEntry{.baud = 3500000, .code = B3500000}, SpeedEntry{.baud = 4000000, .code = B4000000},
};

// Parity codes the callers may pass (the platform's NOPARITY/ODDPARITY/EVENPARITY).
constexpr uint8_t kOddParity = 1;

// Gives the name of the group that owns the device for the permission hint. When the group
// database has no name it gives the numeric id, and when stat fails it gives an empty string.
std::string GroupOwning(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (const group* g = ::getgrgid(st.st_gid)) return g->gr_name;
    return std::to_string(st.st_gid);
}

// A USB adapter otherwise batches input for up to 16 ms, which would
// dominate every reply; drivers without the setting simply refuse it.
void AskForLowLatency(int fd)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    (void)::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace

uint32_t TermiosSpeedFor(uint32_t baudRate)
{
    for (const SpeedEntry& e : kSpeeds)
        if (e.baud == baudRate) return e.code;
    return 0;
}

std::string DescribeOpenError(int error, const std::string& path, const std::string& group)
{
    switch (error) {
    case ENOENT:
        return "no such device: " + path + " (is the instrument's adapter plugged in?)";
    case ENXIO:
    case ENODEV:
        return "device not present: " + path + " (the driver knows no hardware behind it)";
    case EBUSY:
    case EWOULDBLOCK:
        return "busy: another program is using " + path;
    case EACCES:
    case EPERM:
        // The join-the-group advice is given only when a group is known; Open looks one up only
        // for EACCES.
        if (!group.empty())
            return "no permission to open " + path + ": it belongs to the group \"" + group +
                   "\"; join that group (sudo usermod -aG " + group + " $USER) and log in again";
        return "no permission to open " + path;
    case ENOTTY:
        return "not a serial device: " + path;
    default:
        return "cannot open " + path + ": " + std::strerror(error);
    }
}

PortOpenResult PosixSerialPort::Open(const std::string& path)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK stays set, so
    // Read and Write return at once rather than block.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before GroupOwning's own calls can overwrite it.
        const int error = errno;
        return {nullptr, DescribeOpenError(error, path, error == EACCES ? GroupOwning(path) : "")};
    }
    auto fail = [&](int error) {
        ::close(fd);
        return PortOpenResult{nullptr, DescribeOpenError(error, path, "")};
    };
    termios tio{};
    // An EINVAL from tcgetattr is reported as "not a serial device".
    if (::tcgetattr(fd, &tio) != 0) return fail(errno == EINVAL ? ENOTTY : errno);
    // TIOCEXCL keeps out other openers (not the superuser); the lock keeps
    // out every program that asks for it, whoever runs it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);

    // From here the port owns the descriptor: its destructor releases TIOCEXCL and closes the
    // descriptor.
    std::unique_ptr<PosixSerialPort> port(new PosixSerialPort(fd, path));
    AskForLowLatency(fd);
    // The line starts with RTS dropped: it only moves when a road says so.
    port->SetRts(false);
    return {std::move(port), {}};
}

PosixSerialPort::~PosixSerialPort()
{
    if (m_fd >= 0) {
        (void)::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
}

// Example: (9600, EVENPARITY) gives B9600 with CS8 and PARENB but no PARODD. (12345, NOPARITY)
// returns false at once because the table has no such rate. m_baudRate changes only when every
// step succeeds.
bool PosixSerialPort::Configure(uint32_t baudRate, uint8_t parity)
{
    const speed_t speed = TermiosSpeedFor(baudRate);
    if (speed == 0 || (parity != NOPARITY && parity != kOddParity && parity != EVENPARITY)) return false;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    // Flow control and input parity checks are cleared on top of cfmakeraw. CRTSCTS is cleared so
    // RTS moves only through SetRts.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity != NOPARITY) tio.c_cflag |= PARENB;
    if (parity == kOddParity) tio.c_cflag |= PARODD;
    // VMIN and VTIME of 0 make read return at once with whatever is queued, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
    m_baudRate = baudRate;
    return true;
}

// Returns the rate cached by Configure. Before any Configure, it reads the device's output speed
// and maps it back through the table; a code that is not in the table gives 0.
uint32_t PosixSerialPort::BaudRate()
{
    if (m_baudRate != 0) return m_baudRate;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return 0;
    const speed_t code = ::cfgetospeed(&tio);
    for (const SpeedEntry& e : kSpeeds)
        if (e.code == code) return e.baud;
    return 0;
}

void PosixSerialPort::SetRts(bool on)
{
    // A pseudo-terminal has no modem lines and refuses; nothing to do then.
    int bits = TIOCM_RTS;
    (void)::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

size_t PosixSerialPort::QueuedInput()
{
    int queued = 0;
    // A failed FIONREAD or a negative count reads as nothing queued.
    if (::ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
    return size_t(queued);
}

size_t PosixSerialPort::Read(uint8_t* dest, size_t n)
{
    if (n == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, dest, n);
        if (got >= 0) return size_t(got);
        // Returns 0 both for no data and for an error other than EINTR.
        if (errno != EINTR) return 0;
    }
}

bool PosixSerialPort::WaitWritable(int timeoutMs)
{
    pollfd pfd{m_fd, POLLOUT, 0};
    for (;;) {
        const int r = ::poll(&pfd, 1, timeoutMs);
        // A wake-up without POLLOUT, such as POLLERR alone, counts as not writable.
        if (r > 0) return (pfd.revents & POLLOUT) != 0;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Loops until all n bytes are taken. A zero write or EAGAIN waits up to kSerialWriteStallLimitMs
// for room; a stall that long, or any other error, ends the loop. A return below n means the rest
// was not sent.
size_t PosixSerialPort::Write(const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(m_fd, data + done, n - done);
        if (put > 0) {
            done += size_t(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (!WaitWritable(kSerialWriteStallLimitMs)) break;
    }
    return done;
}

bool PosixSerialPort::WaitForInput(uint64_t timeoutUs)
{
    // Data that is already queued costs no poll, and a timeout of 0 makes this a pure check.
    if (QueuedInput() > 0) return true;
    if (timeoutUs == 0) return false;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + microseconds(timeoutUs);
    for (;;) {
        const auto now = steady_clock::now();
        if (now >= deadline) return false;
        // Rounded up: the wait never ends before its time.
        const auto left = ceil<milliseconds>(deadline - now);
        pollfd pfd{m_fd, POLLIN, 0};
        // Example: 1500 µs left rounds up to a 2 ms poll. The clamp fits very long waits into
        // poll's int argument.
        const int r = ::poll(&pfd, 1, int(std::min<int64_t>(left.count(), INT32_MAX)));
        // After a signal the remaining time is worked out again from the fixed deadline, so
        // interruptions never lengthen the wait.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        if (QueuedInput() > 0) return true;
        // A hung-up line (the far end of a pseudo-terminal closed, an adapter
        // pulled) reports readable at once and for ever with nothing to read;
        // sit out the rest of the time instead of letting the caller spin.
        std::this_thread::sleep_until(deadline);
        return QueuedInput() > 0;
    }
}

}  // namespace velox
