#pragma once
// Runs a program of the build as a child process with its own working folder
// and environment, stdin from /dev/null, and collects its output.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velox::itest {

struct ChildResult {
    int exitStatus = -1;   // exit code, or 128 + signal
    bool timedOut = false;
    std::string out, err;
};

struct ChildLaunch {
    std::vector<std::string> argv;
    std::string workingFolder;
    std::map<std::string, std::optional<std::string>> environment;  // nullopt removes a variable
};

// Runs to the end; kills the child after the limit.
ChildResult RunChild(const ChildLaunch& launch, std::chrono::milliseconds limit);

// A child that runs beside the test (a simulator); its standard output is
// read line by line.
class BackgroundChild {
public:
    explicit BackgroundChild(const ChildLaunch& launch);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The next line of standard output, nullopt after the limit or at its end.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
    // Sends a signal and waits for the end; returns the exit status (128 + signal when killed).
    int Stop(int signal, std::chrono::milliseconds limit);
    // Waits for the end without a signal.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // Everything read from standard output so far and what stderr said.
    const std::string& Output() const { return m_out; }
    std::string ErrorOutput();

private:
    void Pull(int timeoutMs);

    pid_t m_pid = -1;
    int m_outFd = -1, m_errFd = -1;
    std::string m_out, m_pending, m_err;
    std::optional<int> m_status;
};

// Path of a program in the build folder ("cli/veloxload-cli").
std::string BuildProgram(const std::string& relative);

}  // namespace velox::itest
