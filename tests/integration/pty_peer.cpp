/*
 * Plays the far end of a pseudo-terminal for tests. The constructor opens the master side, sets
 * the slave side raw and keeps its path for the program under test to open. Start hands a handler
 * to a background thread. That thread polls the master, appends every chunk it reads to a
 * mutex-guarded buffer and writes back whatever the handler returns. Stop sets an atomic flag and
 * joins the thread, and the destructor calls Stop before closing the master, so the thread is gone
 * before its descriptor closes. Received copies the buffer under the same mutex, so a test may
 * call it while the thread is still running.
 */
#include "integration/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace velox::itest {

namespace {

// The poll timeout bounds how long Stop waits for the loop to notice the flag, at about 20 ms.
constexpr int kPollMs = 20;
constexpr auto kNoSlavePause = std::chrono::milliseconds(2);

// The slave side starts raw, so no echo or line editing touches the bytes
// before the program under test configures the port itself.
void MakeSlaveRaw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    close(fd);
}

}  // namespace

PtyPeer::PtyPeer()
{
    // On any failure m_master stays -1, which Ok() reports, and m_slavePath stays empty.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        close(m_master);
        m_master = -1;
        return;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = name;
    MakeSlaveRaw(m_slavePath);
}

PtyPeer::~PtyPeer()
{
    Stop();
    if (m_master >= 0) close(m_master);
}

void PtyPeer::Start(Handler handler)
{
    m_handler = std::move(handler);
    m_thread = std::thread([this] { Run(); });
}

void PtyPeer::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::vector<uint8_t> PtyPeer::Received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void PtyPeer::Run()
{
    uint8_t buf[4096];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // A timeout or a poll error only sends the loop back to re-check the stop flag.
        if (poll(&p, 1, kPollMs) <= 0) continue;
        if (!(p.revents & POLLIN)) {
            // Nobody holds the slave open (yet, or between two openings).
            std::this_thread::sleep_for(kNoSlavePause);
            continue;
        }
        const ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(kNoSlavePause);
            continue;
        }
        std::vector<uint8_t> chunk(buf, buf + n);
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), chunk.begin(), chunk.end());
        }
        const std::vector<uint8_t> answer = m_handler ? m_handler(chunk) : std::vector<uint8_t>{};
        // The answer is written in a single call, and a short or failed write is not retried.
        if (!answer.empty()) [[maybe_unused]] ssize_t w = write(m_master, answer.data(), answer.size());
    }
}

}  // namespace velox::itest
