/*
 * Writes the command line's output. TerminalOutput prints prefixed status, message and answer
 * lines to standard output and notes to standard error, clearing the progress bar first so that no
 * line is drawn over it. ProgressBar redraws a single carriage-return line on its own descriptor,
 * throttled, with a byte rate and time left. AskAtTerminal reads a button choice from standard
 * input while also watching a wake descriptor.
 */
#include "terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>

#include "box_policy.h"

namespace velox::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kIdleRedrawInterval = std::chrono::milliseconds(1000);  // refreshes rate and time left
constexpr double kKiB = 1024.0;
constexpr const char* kClearLine = "\r\033[K";

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // Gives up on an error or a zero-byte write, leaving the rest unwritten.
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Example: 2048 as bytes gives "2.0 KiB"; as a plain count it gives "2048".
std::string Amount(double value, bool unitIsByte)
{
    char buf[32];
    if (unitIsByte)
        std::snprintf(buf, sizeof buf, "%.1f KiB", value / kKiB);
    else
        std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

std::string Duration(double seconds)
{
    // Rounds to whole seconds: 125.6 becomes 126 and prints as "2:06".
    const long s = long(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

void ProgressBar::Update(int32_t pos, int32_t low, int32_t high, bool unitIsByte)
{
    if (!Active()) return;
    const auto now = SteadyClock::now();
    // A new range, or a bar that went back, starts a new measurement of the rate.
    if (low != m_low || high != m_high || pos < m_startPos) {
        m_low = low;
        m_high = high;
        // m_startPos and m_start are the base from which Draw computes the rate.
        m_startPos = pos;
        m_start = now;
    }
    if (high <= low || pos <= low) {
        Clear();  // the roads reset the bar to its start when a phase ends
        return;
    }
    // Redraw at a calm pace, but show the end of a phase at once.
    const bool reachedEnd = pos >= high && m_drawnPos < high;
    // A position that has not moved is redrawn only once a second, which still refreshes the rate
    // and time left.
    const auto interval = pos == m_drawnPos ? kIdleRedrawInterval : kRedrawInterval;
    // The first draw and the step to the end are never held back.
    if (m_drawn && !reachedEnd && now - m_lastDraw < interval) return;
    m_lastDraw = now;
    m_drawnPos = pos;
    Draw(pos, low, high, unitIsByte);
}

void ProgressBar::Draw(int32_t pos, int32_t low, int32_t high, bool unitIsByte)
{
    const double span = double(high) - double(low);
    // Clamped so that a position past high shows 100%, not more.
    const double done = std::min(double(pos) - double(low), span);
    const double fraction = done / span;
    // Example: low 0, high 2048 and pos 1024 give fraction 0.5, 15 of the 30 marks, and " 50%".
    const int filled = int(fraction * kBarWidth);
    std::string line = kClearLine;
    char head[16];
    std::snprintf(head, sizeof head, "%3d%% [", int(fraction * 100.0));
    line += head;
    line.append(size_t(filled), '#');
    line.append(size_t(kBarWidth - filled), '-');
    line += "]";
    // Only a byte count has a meaningful rate; other ranges (a reply wait's
    // ticks, a percentage) show the bar alone.
    if (!unitIsByte) {
        WriteAll(m_fd, line);
        m_drawn = true;
        return;
    }
    line += " " + Amount(done, unitIsByte) + "/" + Amount(span, unitIsByte);
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - m_start).count();
    const double moved = double(pos) - double(m_startPos);
    // The rate waits for 0.2 s of measurement and some movement, so the time-left division never
    // divides by zero.
    if (elapsed > 0.2 && moved > 0) {
        const double rate = moved / elapsed;
        line += "  " + Amount(rate, unitIsByte) + "/s  " + Duration((span - done) / rate) + " left";
    }
    WriteAll(m_fd, line);
    m_drawn = true;
}

void ProgressBar::Clear()
{
    if (!Active() || !m_drawn) return;
    WriteAll(m_fd, kClearLine);
    m_drawn = false;
}

void TerminalOutput::Line(const std::string& prefix, const std::string& text)
{
    m_bar.Clear();
    // Continuation lines of a multi-line text line up under its first line.
    std::string out = prefix;
    for (char c : text) {
        out += c;
        // Example: the prefix "Message: " indents each following line by nine spaces.
        if (c == '\n') out.append(prefix.size(), ' ');
    }
    out += '\n';
    std::fputs(out.c_str(), m_out);
    std::fflush(m_out);
}

void TerminalOutput::Status(const std::string& text)
{
    bool blank = true;
    for (unsigned char c : text)
        if (!std::isspace(c)) blank = false;
    // Blank texts and a repeat of the last status are dropped.
    if (blank || text == m_lastStatus) return;
    m_lastStatus = text;
    Line("Status: ", text);
}

void TerminalOutput::Message(const std::string& text)
{
    // Forgetting the last status lets the same status print again after a message box.
    m_lastStatus.clear();
    Line("Message: ", text);
}

void TerminalOutput::Answer(const char* label) { Line("Answer: ", label); }

void TerminalOutput::Note(const std::string& text)
{
    m_bar.Clear();
    // Standard output is flushed first, so the note on standard error appears after the lines
    // already written.
    std::fflush(m_out);
    WriteAll(STDERR_FILENO, "veloxload-cli: " + text + "\n");
}

int AskAtTerminal(unsigned type, int wakeFd)
{
    const std::span<const BoxButton> buttons = ButtonsOf(type);
    std::string prompt;
    for (const BoxButton& b : buttons) {
        if (!prompt.empty()) prompt += " / ";
        // The key, capitalised, replaces the label's first letter. A YesNo box prompts "(Y)es /
        // (N)o [Enter = Yes]? ".
        prompt += std::string("(") + char(std::toupper(b.key)) + ")" + (b.label + 1);
    }
    prompt += " [Enter = " + std::string(buttons.front().label) + "]? ";
    std::string reply;
    for (;;) {
        WriteAll(STDERR_FILENO, prompt);
        reply.clear();
        for (;;) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // A failed poll, such as one broken by a signal, is retried.
            if (poll(fds, wakeFd >= 0 ? 2 : 1, -1) < 0) continue;
            // A readable wake descriptor means an interrupt came; -1 tells the caller to answer
            // with the stopping choice.
            if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return -1;
            char c = 0;
            // End of input or a read error also returns -1.
            if (read(STDIN_FILENO, &c, 1) != 1) return -1;
            if (c == '\n') break;
            reply += c;
        }
        // An empty line picks the first button, the default.
        if (reply.empty()) return buttons.front().id;
        // Only the first character counts, in either case; a key that matches no button shows the
        // prompt again.
        const char key = char(std::tolower(static_cast<unsigned char>(reply[0])));
        for (const BoxButton& b : buttons)
            if (b.key == key) return b.id;
    }
}

}  // namespace velox::cli
