// veloxsim: plays one instrument on a pseudo-terminal. The first line of
// standard output is the terminal's path for the program under test to open;
// at the end the programmed memory can be written to a file and compared with
// the image that was meant to arrive.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "sim/fault_text.h"
#include "sim/instrument_model.h"
#include "sim/pty_server.h"

namespace {

// Set only by the signal handler and read by Serve as its stop flag.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

// Filled by the command line parser; an empty string means the option was not given, and the
// optional timings stay unset unless given.
struct Settings {
    std::string type;
    std::vector<std::string> faults;
    std::string serial;
    std::string cpuId;
    std::string presetFile;
    std::string memoryOut;
    std::string expectFile;
    bool once = false;
    bool verbose = false;
    std::optional<uint32_t> eraseMs, writeMs, restartMs;
};

// Values that do not fit in 32 bits, such as 4294967296, are refused the same way as text that is
// not a number.
std::optional<uint32_t> ParseUnsigned(const std::string& text)
{
    const std::optional<uint64_t> v = velox::sim::ParseNumber(text);
    if (!v || *v > UINT32_MAX) return std::nullopt;
    return uint32_t(*v);
}

// The whole file is read as raw bytes; nullopt only when it cannot be opened, and an empty file
// gives an empty vector.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds the model's options; the reason on stderr and nullopt when one is wrong.
std::optional<velox::sim::ModelOptions> MakeOptions(const Settings& s)
{
    velox::sim::ModelOptions options;
    for (const std::string& fault : s.faults) {
        // A fault switch that returns a reason stops the whole build at that switch.
        if (auto why = velox::sim::ApplyFaultText(fault, options.faults)) {
            std::cerr << "veloxsim: " << *why << "\n";
            return std::nullopt;
        }
    }
    if (!s.serial.empty()) {
        const auto sn = ParseUnsigned(s.serial);
        if (!sn) {
            std::cerr << "veloxsim: serial number \"" << s.serial << "\" is not a 32-bit number\n";
            return std::nullopt;
        }
        options.serialNumber = *sn;
    }
    if (!s.cpuId.empty()) {
        const auto id = ParseUnsigned(s.cpuId);
        // The value must also fit in one byte: 255 is accepted and 256 is refused.
        if (!id || *id > 0xFF) {
            std::cerr << "veloxsim: CPU identifier \"" << s.cpuId << "\" is not a byte\n";
            return std::nullopt;
        }
        options.cpuId = uint8_t(*id);
    }
    if (!s.presetFile.empty()) {
        auto bytes = ReadFile(s.presetFile);
        if (!bytes) {
            std::cerr << "veloxsim: cannot read " << s.presetFile << "\n";
            return std::nullopt;
        }
        // The preset file's bytes replace the model's starting memory.
        options.memory = std::move(*bytes);
    }
    options.eraseMs = s.eraseMs;
    options.writeMs = s.writeMs;
    options.restartMs = s.restartMs;
    return options;
}

void ReportFrame(const velox::sim::FrameRecord& f)
{
    std::fprintf(stderr, "veloxsim: %s frame, %zu bytes%s%s", f.kind.c_str(), f.bytes.size(),
                 f.accepted ? "" : ", refused", f.reply.empty() ? "" : ", answered");
    // At most the first eight reply bytes are shown in hex, and " ..." marks a longer reply.
    for (size_t k = 0; k < f.reply.size() && k < 8; ++k) std::fprintf(stderr, " %02X", f.reply[k]);
    std::fprintf(stderr, "%s\n", f.reply.size() > 8 ? " ..." : "");
}

// "memory equals image" or where the two part.
std::string Compare(const std::vector<uint8_t>& memory, const std::vector<uint8_t>& image)
{
    if (memory == image) return "memory equals image";
    // Only offsets that both buffers have are compared; for example, a 4-byte memory equal to the
    // start of a 6-byte image reaches the final message.
    const size_t common = std::min(memory.size(), image.size());
    for (size_t k = 0; k < common; ++k) {
        if (memory[k] != image[k]) {
            // snprintf cuts the text down to the buffer size if it is longer.
            char text[160];
            std::snprintf(text, sizeof text,
                          "memory differs from image: first difference at offset 0x%zX (memory 0x%02X, image 0x%02X); "
                          "memory %zu bytes, image %zu bytes",
                          k, memory[k], image[k], memory.size(), image.size());
            return text;
        }
    }
    return "memory differs from image: memory " + std::to_string(memory.size()) + " bytes, image " +
           std::to_string(image.size()) + " bytes, equal as far as both go";
}

// Prints the end report; the exit status: 0 when all was well.
int Finish(const velox::sim::InstrumentModel& model, const Settings& s)
{
    int status = 0;
    // The status becomes 1 on any protocol error, on a failed memory write, or on an expected
    // image that is unreadable or differs.
    const auto errors = model.ProtocolErrors();
    std::cout << "frames received: " << model.Frames().size() << "\n";
    for (const std::string& e : errors) std::cout << "protocol error: " << e << "\n";
    if (!errors.empty()) status = 1;
    // The image is taken even without --memory-out, because the --expect comparison needs it too.
    const std::vector<uint8_t> memory = model.ProgrammedImage();
    if (!s.memoryOut.empty()) {
        std::ofstream out(s.memoryOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(memory.data()), std::streamsize(memory.size()));
        // The stream state is checked after the write, so both a file that could not be opened and
        // a failed write count as cannot write.
        if (out) {
            std::cout << "memory: " << memory.size() << " bytes written to " << s.memoryOut << "\n";
        } else {
            std::cout << "memory: cannot write " << s.memoryOut << "\n";
            status = 1;
        }
    }
    if (!s.expectFile.empty()) {
        const auto image = ReadFile(s.expectFile);
        if (!image) {
            std::cout << "memory: cannot read " << s.expectFile << "\n";
            status = 1;
        } else {
            const std::string verdict = Compare(memory, *image);
            std::cout << verdict << "\n";
            if (memory != *image) status = 1;
        }
    }
    std::cout.flush();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings s;
    CLI::App app{"veloxsim: plays an instrument on a pseudo-terminal; prints the terminal's path first"};
    // The type must be one of the model names, so MakeModel later gets a known name.
    app.add_option("--type", s.type, "instrument type")
        ->required()
        ->check(CLI::IsMember(velox::sim::ModelNames()));
    app.add_option("--fault", s.faults,
                   "fault switch, repeatable: silent, wrong-first-byte[=0xNN], nak:[KIND:]N, "
                   "wrong-reply:[KIND:]N[=0xNN], late:[KIND:]N=MS, noise:[KIND:]N[=FF,00], cut:[KIND:]N");
    app.add_option("--serial", s.serial, "serial number the OL9380 SUB board reports (decimal or 0x hex)");
    app.add_option("--cpu-id", s.cpuId, "the loader's CPU identifier byte");
    app.add_option("--preset", s.presetFile, "flash content at start (from address 0)")->check(CLI::ExistingFile);
    app.add_option("--memory-out", s.memoryOut, "write the programmed memory here at the end");
    app.add_option("--expect", s.expectFile, "compare the programmed memory with this image at the end");
    app.add_flag("--once", s.once, "end when the run is complete (clock set, or memory read to the end)");
    app.add_option("--erase-ms", s.eraseMs, "time the flash erase takes");
    app.add_option("--write-ms", s.writeMs, "time writing one 16 KiB block or sector takes");
    app.add_option("--restart-ms", s.restartMs, "time from the reset to the firmware's first byte");
    app.add_flag("--verbose", s.verbose, "report every frame on standard error");
    // On a parse error or --help this returns from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    const auto options = MakeOptions(s);
    // Exit status 2 marks a failure before serving, as apart from the 1 that Finish gives for a
    // failed run.
    if (!options) return 2;
    const auto model = velox::sim::MakeModel(s.type, *options);

    velox::sim::PtyServer server;
    std::string error;
    if (!server.Open(&error)) {
        std::cerr << "veloxsim: " << error << "\n";
        return 2;
    }
    // The handler only sets the flag; sa_flags stays zero.
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // std::endl flushes the stream, so a reader waiting for the first line gets the path before
    // Serve blocks.
    std::cout << server.SlavePath() << std::endl;
    velox::RealClock clock;
    // Frames are reported only with --verbose; otherwise an empty function is passed.
    server.Serve(*model, clock, g_stop, s.once, s.verbose ? ReportFrame : std::function<void(const velox::sim::FrameRecord&)>{});
    // The report runs however Serve ended, whether by a signal or by the end of a run under
    // --once.
    return Finish(*model, s);
}
