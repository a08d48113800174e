#pragma once
// What the command line asks for, parsed into plain values.
#include <optional>
#include <string>

namespace velox::cli {

enum class Action { Upload, Clock, Readback, Ports };

struct CliOptions {
    Action action = Action::Ports;
    std::string language;          // "de", "en" or empty (keep the configured one)
    std::string trace;             // trace sink: a file, "-" for standard error, empty for none
    unsigned timeoutSeconds = 0;   // overall limit of the action
    std::string deviceType;        // exact text of the device-type list entry
    std::string imageFile;
    std::string port;              // COM1..COM6, DEMO or a device path
    bool usb = false;
    std::string blockSize;         // "256", "2048" or empty
    std::string baud;              // baud list entry for clock and read-back, empty: the type's default
    bool simulateFlash = false;
    bool preloaderEmulator = false;
    bool armEmulator = false;
    bool force = false;            // go on past mismatch and fault questions
    bool yes = false;              // answer by policy even at a terminal
    std::string outFile;           // read-back destination
};

// Exit status of a wrong command line.
inline constexpr int kExitUsage = 2;

// Parses argv. Returns the options, or the exit status when the program is to
// end here (help shown: 0, usage error: 2).
struct ParseResult {
    std::optional<CliOptions> options;
    int exitStatus = 0;
};
ParseResult ParseCommandLine(int argc, char** argv);

}  // namespace velox::cli
