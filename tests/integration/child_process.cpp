/*
 * Starts build programs as child processes in their own process group, with stdin on /dev/null and
 * stdout and stderr on pipes, and collects their output and exit status. Spawn builds the argument
 * and environment arrays before forking, so the child only moves descriptors and calls execve.
 * RunChild reads until both pipes close or the limit passes, then reaps the child. BackgroundChild
 * keeps the pipes open across calls: Pull feeds ReadLine's pending buffer, and Wait and Stop store
 * the decoded status in m_status so the pid is reaped once.
 */
#include "integration/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace velox::itest {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Starts from the test's own environment, then applies the launch's overrides: a value sets or
// replaces a variable, nullopt removes it. The map keeps one entry per name, so a name repeated in
// environ keeps its last value, and entries without '=' are dropped.
std::vector<std::string> MergedEnvironment(const ChildLaunch& launch)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : launch.environment) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// The pointers point into the strings' own buffers, so the strings must stay alive and unchanged
// while the array is used; the trailing nullptr ends the array as execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts the child with stdout and stderr on pipes; returns its pid.
pid_t Spawn(const ChildLaunch& launch, int& outFd, int& errFd)
{
    if (launch.argv.empty()) return -1;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of the executed program; the copies dup2 makes on
    // descriptors 1 and 2 lack the flag, so only those survive execve.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    // All copies and pointer arrays are made before fork, so the child allocates nothing between
    // fork and execve.
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> env = MergedEnvironment(launch);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A test process that dies without its destructors takes the child
        // along; otherwise a simulator would wait for a signal for good.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died between fork and prctl, the death signal can never come, so the child
        // gives up with 126.
        if (getppid() != parent) _exit(126);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        // The mask is inherited from the test; clearing it lets the program receive the signals
        // Stop sends.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!launch.workingFolder.empty() && chdir(launch.workingFolder.c_str()) != 0) _exit(126);
        // argv[0] is used as a path, with no PATH lookup; exit 127 tells a failed execve from 126
        // for a failed chdir.
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // With the parent's write ends closed, reads see end of file once the child's copies are
    // closed.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return -1;
    }
    // Also here, so that a signal to the group cannot come before the child made it.
    setpgid(pid, pid);
    outFd = outPipe[0];
    errFd = errPipe[0];
    return pid;
}

// A kill by SIGKILL (9) gives 137; a stop or anything else gives -1.
int DecodeStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there from the open descriptors (closing those at their end).
void Drain(int& outFd, std::string& out, int& errFd, std::string& err, int timeoutMs)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // Timeout or error returns without reading; poll ignores a descriptor of -1, so a closed pipe
    // is skipped.
    if (poll(fds, 2, timeoutMs) <= 0) return;
    char buf[4096];
    int* fdRefs[2] = {&outFd, &errFd};
    std::string* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        if (*fdRefs[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // One read of at most 4096 bytes per ready pipe per call; zero or an error means the end,
        // so the pipe is closed and marked -1.
        const ssize_t n = read(*fdRefs[i], buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, size_t(n));
        } else {
            close(*fdRefs[i]);
            *fdRefs[i] = -1;
        }
    }
}

}  // namespace

std::string BuildProgram(const std::string& relative) { return std::string(VELOX_BUILD_DIR) + "/" + relative; }

ChildResult RunChild(const ChildLaunch& launch, std::chrono::milliseconds limit)
{
    ChildResult result;
    int outFd = -1, errFd = -1;
    const pid_t pid = Spawn(launch, outFd, errFd);
    if (pid < 0) return result;
    const auto deadline = SteadyClock::now() + limit;
    while (outFd >= 0 || errFd >= 0) {
        if (SteadyClock::now() >= deadline) {
            result.timedOut = true;
            // The negative pid signals the whole group, grandchildren included.
            kill(-pid, SIGKILL);
            break;
        }
        Drain(outFd, result.out, errFd, result.err, 50);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    int status = 0;
    if (!result.timedOut) {
        // Output closed; the child is ending.
        while (SteadyClock::now() < deadline && waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
        } else {
            result.exitStatus = DecodeStatus(status);
            return result;
        }
    }
    waitpid(pid, &status, 0);
    result.exitStatus = DecodeStatus(status);
    return result;
}

BackgroundChild::BackgroundChild(const ChildLaunch& launch) { m_pid = Spawn(launch, m_outFd, m_errFd); }

BackgroundChild::~BackgroundChild()
{
    // A child not yet reaped is killed and given two seconds before the pipes are closed.
    if (m_pid > 0 && !m_status) Stop(SIGKILL, std::chrono::milliseconds(2000));
    if (m_outFd >= 0) close(m_outFd);
    if (m_errFd >= 0) close(m_errFd);
}

void BackgroundChild::Pull(int timeoutMs)
{
    if (m_outFd < 0 && m_errFd < 0) {
        // With both pipes closed this only sleeps, so the loops in ReadLine and Wait still pace
        // themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    std::string fresh;
    Drain(m_outFd, fresh, m_errFd, m_err, timeoutMs);
    m_out += fresh;
    // stdout goes both to m_out, the full history, and to m_pending, which ReadLine consumes;
    // stderr only accumulates.
    m_pending += fresh;
}

std::optional<std::string> BackgroundChild::ReadLine(std::chrono::milliseconds limit)
{
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
        const size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return line;
        }
        // A last partial line without a newline is never returned, not even after the output ends.
        if (SteadyClock::now() >= deadline || (m_outFd < 0 && m_errFd < 0)) return std::nullopt;
        Pull(20);
    }
}

std::optional<int> BackgroundChild::Wait(std::chrono::milliseconds limit)
{
    if (m_pid <= 0) return std::nullopt;  // waitpid(-1) would take any child of the test
    const auto deadline = SteadyClock::now() + limit;
    while (!m_status) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = DecodeStatus(status);
            break;
        }
        if (SteadyClock::now() >= deadline) return std::nullopt;
        // Draining while waiting keeps a child that blocks on a full pipe able to exit.
        Pull(10);
    }
    // Collect what is left in the pipes (bounded: a grandchild may hold them).
    const auto drainEnd = SteadyClock::now() + std::chrono::milliseconds(1000);
    while ((m_outFd >= 0 || m_errFd >= 0) && SteadyClock::now() < drainEnd) Pull(10);
    return m_status;
}

int BackgroundChild::Stop(int signal, std::chrono::milliseconds limit)
{
    if (m_status) return *m_status;
    if (m_pid <= 0) return -1;  // kill(-(-1)) would signal process 1
    kill(-m_pid, signal);
    // Not ended within the limit, the group gets SIGKILL and five more seconds; -1 if even that
    // fails.
    if (auto status = Wait(limit)) return *status;
    kill(-m_pid, SIGKILL);
    return Wait(std::chrono::milliseconds(5000)).value_or(-1);
}

std::string BackgroundChild::ErrorOutput()
{
    // A single read without waiting, which also moves any ready stdout into the buffers.
    Pull(0);
    return m_err;
}

}  // namespace velox::itest
