#pragma once
// What the user sees: status and message lines on standard output, a
// progress bar on standard error when that is a terminal, and the question
// of a message box when the user answers at a terminal.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velox::cli {

class ProgressBar {
public:
    // fd < 0: no bar at all.
    explicit ProgressBar(int fd) : m_fd(fd) {}
    bool Active() const { return m_fd >= 0; }
    // unitIsByte: the range counts bytes (shown as KiB with a rate).
    void Update(int32_t pos, int32_t low, int32_t high, bool unitIsByte);
    // Removes the bar from its line (before other output, and at the end).
    void Clear();

private:
    using SteadyClock = std::chrono::steady_clock;
    void Draw(int32_t pos, int32_t low, int32_t high, bool unitIsByte);

    int m_fd;
    bool m_drawn = false;
    int32_t m_low = 0, m_high = 0;
    int32_t m_startPos = 0;
    int32_t m_drawnPos = 0;
    SteadyClock::time_point m_start{};
    SteadyClock::time_point m_lastDraw{};
};

class TerminalOutput {
public:
    TerminalOutput(std::FILE* out, ProgressBar& bar) : m_out(out), m_bar(bar) {}
    // A status-line text; blank texts and repeats of the previous line are left out.
    void Status(const std::string& text);
    void Message(const std::string& text);
    void Answer(const char* label);
    // A note of the command line itself, on standard error.
    void Note(const std::string& text);

private:
    void Line(const std::string& prefix, const std::string& text);

    std::FILE* m_out;
    ProgressBar& m_bar;
    std::string m_lastStatus;
};

// Asks the user at the terminal to pick one of the box's buttons; Enter picks
// the first. Returns the answer id, or -1 when stdin ended or wakeFd became
// readable (an interrupt) before an answer came.
int AskAtTerminal(unsigned type, int wakeFd);

}  // namespace velox::cli
