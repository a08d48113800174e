/*
 * Builds the CLI11 parser for the four actions and binds each option to fields of one CliOptions.
 * It then checks, after parsing, what CLI11 does not express. Each subcommand registers its
 * options through shared helpers and sets the action from its callback, which runs only for the
 * subcommand given. A help request or a parse error ends the program through the returned exit
 * status; otherwise the filled options are returned.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace velox::cli {

namespace {

// Used when --timeout is absent. RunToEnd turns it into milliseconds, so 1800 s waits at most
// 1,800,000 ms.
constexpr unsigned kDefaultTimeoutSeconds = 1800;  // the slowest road (4 MiB at 9600 baud) fits

// Printed after every usage error, so the short form appears next to the message.
constexpr const char* kShortUsage =
    "Usage: veloxload-cli [--lang de|en] [--trace FILE|-] ACTION [OPTIONS]\n"
    "  upload   --type TEXT --file IMAGE (--port PATH|COM1..COM6|DEMO | --usb) [--block-size 256|2048]\n"
    "           [--simulate-flash] [--preloader-emulator] [--arm-emulator] [--force] [--yes]\n"
    "  clock    --type TEXT (--port ... | --usb) [--baud RATE] [--yes]\n"
    "  readback --type TEXT --port ... --out FILE [--baud RATE] [--yes]\n"
    "  ports\n"
    "Run 'veloxload-cli --help' or 'veloxload-cli ACTION --help' for details.\n";

constexpr const char* kPortHelp =
    "Interface: COM1..COM6 (mapped to device paths, see 'ports'), DEMO (no port, simulated replies) "
    "or a device path such as /dev/ttyUSB0 or a pseudo-terminal";

void AddTypeOption(CLI::App& sub, CliOptions& o)
{
    // The text is not checked against the list here; the session matches it exactly and adds an
    // unknown one.
    sub.add_option("--type", o.deviceType,
                   "Device type, exactly as in the device-type list (e.g. OL7270, DA6140, OL9380_SUB); "
                   "a type the configuration does not list is added for this run")
        ->required();
}

// --port and --usb exclude each other; the caller checks that one is given.
void AddLinkOptions(CLI::App& sub, CliOptions& o, bool withUsb)
{
    CLI::Option* port = sub.add_option("--port", o.port, kPortHelp);
    // Read-back has no USB choice, so the port is mandatory and CLI11 itself reports when it is
    // missing.
    if (!withUsb) {
        port->required();
        return;
    }
    CLI::Option* usb = sub.add_flag("--usb", o.usb, "Use the USB link instead of a serial port");
    // Giving both --port and --usb is a parse error; giving neither is caught after parsing.
    port->excludes(usb);
}

// The clock setting and the read-back talk at the rate of the baud list,
// which the device type sets to its default; an upload picks its own rate.
void AddBaudOption(CLI::App& sub, CliOptions& o)
{
    // Kept as a string because the session looks it up as text in the baud list.
    sub.add_option("--baud", o.baud, "Rate of the link (default: the device type's default rate)")
        ->check(CLI::IsMember({"9600", "19200", "38400", "57600", "115200"}));
}

void AddAnswerOptions(CLI::App& sub, CliOptions& o)
{
    sub.add_flag("--yes", o.yes,
                 "Answer message boxes by policy even at a terminal: switch/restart prompts OK, "
                 "questions about a mismatch or fault 'stop' (unless --force)");
    sub.add_flag("--force", o.force,
                 "Answer questions about a mismatch or a fault with 'go on' (e.g. an image that does "
                 "not match the device type)");
}

void AddUpload(CLI::App& app, CliOptions& o)
{
    CLI::App* sub = app.add_subcommand("upload", "Transfer a firmware image into the instrument");
    AddTypeOption(*sub, o);
    sub->add_option("--file", o.imageFile, "Firmware image (*.BIN)")->required()->check(CLI::ExistingFile);
    AddLinkOptions(*sub, o, true);
    sub->add_option("--block-size", o.blockSize, "Block size of the handheld road (DA6140)")
        ->check(CLI::IsMember({"256", "2048"}));
    sub->add_flag("--simulate-flash", o.simulateFlash,
                  "Check box 'Simulationsbetrieb für Flash löschen + programmieren'");
    sub->add_flag("--preloader-emulator", o.preloaderEmulator, "Check box 'Preloader macht Emulator'");
    sub->add_flag("--arm-emulator", o.armEmulator, "Check box 'ARM macht Emulator'");
    AddAnswerOptions(*sub, o);
    // All subcommands bind the same CliOptions, and only the parsed subcommand's callback runs, so
    // action names the one that was given.
    sub->callback([&o] { o.action = Action::Upload; });
}

void AddClock(CLI::App& app, CliOptions& o)
{
    CLI::App* sub = app.add_subcommand("clock", "Set the instrument's clock from this PC's local time");
    AddTypeOption(*sub, o);
    AddLinkOptions(*sub, o, true);
    AddBaudOption(*sub, o);
    AddAnswerOptions(*sub, o);
    sub->callback([&o] { o.action = Action::Clock; });
}

void AddReadback(CLI::App& app, CliOptions& o)
{
    CLI::App* sub = app.add_subcommand(
        "readback", "Read a handheld's program memory (512 KiB) back into a file (uses debug mode)");
    AddTypeOption(*sub, o);
    AddLinkOptions(*sub, o, false);
    AddBaudOption(*sub, o);
    sub->add_option("--out", o.outFile, "File that receives the 524,288 bytes read")->required();
    AddAnswerOptions(*sub, o);
    sub->callback([&o] { o.action = Action::Readback; });
}

void AddPorts(CLI::App& app, CliOptions& o)
{
    CLI::App* sub = app.add_subcommand("ports", "List the interfaces with the device path behind each");
    sub->callback([&o] { o.action = Action::Ports; });
}

int UsageError(const std::string& what)
{
    std::fprintf(stderr, "veloxload-cli: %s\n%s", what.c_str(), kShortUsage);
    return kExitUsage;
}

}  // namespace

ParseResult ParseCommandLine(int argc, char** argv)
{
    CliOptions o;
    // Set before --timeout is added, so that capture_default_str shows 1800 in the help.
    o.timeoutSeconds = kDefaultTimeoutSeconds;
    CLI::App app{"VELOXload on the command line: firmware upload, clock setting and read-back for the "
                 "maker's instruments over RS232 or USB.\n"
                 "Status texts go to standard output as 'Status: TEXT', message boxes as 'Message: TEXT' "
                 "with the answer given; progress goes to standard error when it is a terminal.\n"
                 "Exit status: 0 success, 1 failed, timed out or refused, 2 wrong usage, 130 interrupted.",
                 "veloxload-cli"};
    // Options a subcommand does not know, such as --timeout written after the action, fall through
    // to the top level.
    app.fallthrough();
    // Exactly one action must be named; naming none or two is a parse error with exit status 2.
    app.require_subcommand(1);
    app.add_option("--lang", o.language, "Language of texts and messages (default: the configuration's)")
        ->check(CLI::IsMember({"de", "en"}));
    app.add_option("--trace", o.trace, "Write the diagnostic trace to FILE ('-' for standard error)");
    // Values outside 1..86400 are parse errors.
    app.add_option("--timeout", o.timeoutSeconds, "Overall limit of the action in seconds")
        ->check(CLI::Range(1u, 86400u))
        ->capture_default_str();
    AddUpload(app, o);
    AddClock(app, o);
    AddReadback(app, o);
    AddPorts(app, o);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::CallForAllHelp& e) {
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        // Any other parse error prints CLI11's message and the short usage, then gives kExitUsage.
        return {std::nullopt, UsageError(e.what())};
    }
    // Read-back already requires --port and ports needs no link, so only upload and clock are
    // checked here.
    const bool needsLink = o.action == Action::Upload || o.action == Action::Clock;
    if (needsLink && o.port.empty() && !o.usb) return {std::nullopt, UsageError("give --port or --usb")};
    return {o, 0};
}

}  // namespace velox::cli
