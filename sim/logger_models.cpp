// The data loggers' loader as the host meets it: the OL7270 and the SUB board
// of the OL9380. Both wake on 0x00 at the loader's rate, take a preloader and
// a boot block, erase, take the image in frames that fill 16 KiB blocks, each
// block written by a program command, and restart on a reset at their normal
// rate, where the running firmware takes the DLE clock frame. The SUB board
// first takes a monitor program and then speaks through it.
#include "sim/model_common.h"

#include <memory>

namespace velox::sim {

namespace {

constexpr size_t kPreloaderBytes = 32;
constexpr size_t kBootBlockBytes = 928;
constexpr size_t kCommandBytes = 4;
constexpr size_t kDataHeaderBytes = 4;     // 0x01, counter low, counter high, n
constexpr size_t kMaxDataBytes = 250;      // OL7270 data frame
// Each monitor block and each SUB firmware block follows its four-byte header as a frame of its
// own, with one XOR byte after the data, so these frames run up to 251 and 1025 bytes.
constexpr size_t kMonitorBlockBytes = 250; // SUB board monitor block
constexpr size_t kFirmwareBlockBytes = 1024;  // SUB board firmware block
// Answer to the preloader; the boot block's answer comes from the settings instead.
constexpr uint8_t kPreloaderAck = 0x03;
// The firmware's first word after the restart; the host takes any byte as the sign.
constexpr uint8_t kReadyByte = kAck;

// First bytes that choose the frame kind. The same byte means different frames in different
// stages: 0x01 is a whole data frame in the OL7270's loader, but only a header on the SUB board.
enum : uint8_t {
    kCmdWakeup = 0x00,
    kCmdData = 0x01,
    kCmdProgram = 0x02,
    kCmdErase = 0x04,
    kCmdMonitorStart = 0x06,
    kCmdReset = 0x09,
    kCmdSub = 0x0A,
    kCmdSerialNumber = 0x1A,
};

}  // namespace

class LoggerModel final : public InstrumentModel {
public:
    // The SUB board is told apart from the OL7270 by its profile name alone.
    LoggerModel(const ModelProfile& profile, const ModelOptions& options)
        : InstrumentModel(std::string(profile.name), options, profile.flashBytes),
          m_settings(SettingsFor(profile, options)),
          m_subBoard(profile.name == "OL9380_SUB")
    {
        SetLine(LoaderLine());
    }

protected:
    bool Hears(const LineSettings& host, uint64_t atUs) override;
    FrameShape BeginFrame(uint8_t first, uint64_t atUs) override;
    void JudgeFrame(FrameRecord& frame) override;

private:
    // The stages run PowerOn, Preloader, Boot, then Loader for the OL7270 or MonitorLoad and
    // Monitor for the SUB board, and finally Firmware after a reset or a good clock frame;
    // BeginFrame reads the stage to shape the next frame.
    enum class Stage { PowerOn, Preloader, Boot, Loader, MonitorLoad, Monitor, Firmware };

    // The image as it comes in: 16 KiB blocks filled frame by frame and
    // written by a program command.
    struct BlockWriter {
        bool erased = false;
        bool ended = false;  // a short block was written: the image has ended
        // Flash address of the next data byte; minus the buffer's size, it gives the start of the
        // block being filled.
        uint32_t position = 0;
        // Bytes taken since the last program command, at most one 16 KiB block.
        std::vector<uint8_t> buffer{};
        // Counter that the next data frame, block header or program command must carry: one below
        // the last one taken, wrapping from 0 to 65535. It stays empty until the first data after
        // an erase, so that data may carry any counter.
        std::optional<uint16_t> nextCounter{};
        // Counter of the first data taken since the erase; at reset it is compared with the number
        // of whole blocks sent.
        std::optional<uint16_t> firstCounter{};
    };

    using Judge = void (LoggerModel::*)(FrameRecord&);
    struct JudgeEntry {
        std::string_view kind;
        Judge judge;
    };
    // Maps a frame's kind to its judge. Both boards share kinds such as data, erase, program and
    // reset; JudgeErase and JudgeData branch where the boards differ.
    static const JudgeEntry kJudges[];

    LineSettings LoaderLine() const { return {m_settings.loaderBaud, 0}; }
    LineSettings NormalLine() const { return {m_settings.normalBaud, 0}; }

    FrameShape LoaderFrame(uint8_t first) const;
    FrameShape MonitorLoadFrame(uint8_t first) const;
    FrameShape MonitorFrame(uint8_t first) const;

    void JudgeWakeup(FrameRecord& f);
    void JudgePreloader(FrameRecord& f);
    void JudgeBoot(FrameRecord& f);
    void JudgeErase(FrameRecord& f);
    void JudgeData(FrameRecord& f);
    void JudgeProgram(FrameRecord& f);
    void JudgeReset(FrameRecord& f);
    void JudgeClock(FrameRecord& f);
    void JudgeMonitorHeader(FrameRecord& f);
    void JudgeMonitorData(FrameRecord& f);
    void JudgeMonitorStart(FrameRecord& f);
    void JudgeSubCommand(FrameRecord& f);
    void JudgeSerialRequest(FrameRecord& f);
    void JudgeBlockHeader(FrameRecord& f);

    bool IsExactCommand(const FrameRecord& f, uint8_t command);
    bool CounterFollows(uint16_t counter, const std::optional<uint16_t>& expected);
    bool TakeData(FrameRecord& f, uint16_t counter, const uint8_t* data, size_t n);

    ModelSettings m_settings;
    bool m_subBoard;
    Stage m_stage = Stage::PowerOn;
    bool m_expectBlockData = false;  // SUB board: a header was taken, its data comes next
    // Counter of the last accepted header, handed to the monitor block or firmware block that
    // follows it.
    uint16_t m_headerCounter = 0;
    // Counter that the next monitor header must carry. It is set only when a monitor block is
    // accepted, so after a bad block the host can resend the header with the same counter.
    std::optional<uint16_t> m_monitorNext;
    std::optional<uint16_t> m_monitorFirst;
    BlockWriter m_writer;
};

const LoggerModel::JudgeEntry LoggerModel::kJudges[] = {
    {"wakeup", &LoggerModel::JudgeWakeup},
    {"preloader", &LoggerModel::JudgePreloader},
    {"boot", &LoggerModel::JudgeBoot},
    {"erase", &LoggerModel::JudgeErase},
    {"data", &LoggerModel::JudgeData},
    {"program", &LoggerModel::JudgeProgram},
    {"reset", &LoggerModel::JudgeReset},
    {"clock", &LoggerModel::JudgeClock},
    {"monitor-header", &LoggerModel::JudgeMonitorHeader},
    {"monitor-data", &LoggerModel::JudgeMonitorData},
    {"monitor-start", &LoggerModel::JudgeMonitorStart},
    {"command", &LoggerModel::JudgeSubCommand},
    {"serial-request", &LoggerModel::JudgeSerialRequest},
    {"block-header", &LoggerModel::JudgeBlockHeader},
};

// ---- framing -----------------------------------------------------------

bool LoggerModel::Hears(const LineSettings& host, uint64_t)
{
    // Past power-on, only a host line equal to the current one is heard.
    if (m_stage != Stage::PowerOn) return host == Line();
    // Freshly switched on, the loader waits for its wake-up byte and the
    // firmware listens at its own rate; whichever the host speaks to answers.
    const bool loader = m_settings.loaderBaud == 0 ? host.parity == 0 : host == LoaderLine();
    // Example for the OL7270: a host at 57600 without parity reaches the loader, and one at 38400
    // without parity reaches the firmware; any other line is not heard. With a loader rate of 0,
    // any line without parity counts as the loader's.
    if (!loader && host != NormalLine()) return false;
    // The line chosen here decides in BeginFrame whether a wake-up byte or a DLE clock frame is
    // looked for.
    SetLine(host);
    return true;
}

InstrumentModel::FrameShape LoggerModel::BeginFrame(uint8_t first, uint64_t)
{
    switch (m_stage) {
    case Stage::PowerOn:
        if (first == kCmdWakeup && (m_settings.loaderBaud == 0 || Line() == LoaderLine()))
            return {.kind = "wakeup", .length = 1};
        if (first == kDle && Line() == NormalLine()) return {.kind = "clock", .lengthFromHeader = DleFrameLength};
        return {};
    // The preloader and boot block are taken as fixed-length frames whatever their first byte, and
    // their contents are stored with no check.
    case Stage::Preloader:
        return {.kind = "preloader", .length = kPreloaderBytes};
    case Stage::Boot:
        return {.kind = "boot", .length = kBootBlockBytes};
    case Stage::Loader:
        return LoaderFrame(first);
    case Stage::MonitorLoad:
        return MonitorLoadFrame(first);
    case Stage::Monitor:
        return MonitorFrame(first);
    case Stage::Firmware:
        if (first == kDle) return {.kind = "clock", .lengthFromHeader = DleFrameLength};
        return {};
    }
    return {};
}

InstrumentModel::FrameShape LoggerModel::LoaderFrame(uint8_t first) const
{
    switch (first) {
    case kCmdErase:
        return {.kind = "erase", .length = kCommandBytes};
    case kCmdData:
        // Once four bytes are in, the length comes from the fourth byte: header, n data bytes and
        // the sum, so n = 250 gives 255 bytes. Until then the length is 0.
        return {.kind = "data", .lengthFromHeader = [](const std::vector<uint8_t>& f) -> size_t {
                    return f.size() >= kDataHeaderBytes ? kDataHeaderBytes + f[3] + 1 : 0;
                }};
    case kCmdProgram:
        return {.kind = "program", .length = kCommandBytes};
    case kCmdReset:
        return {.kind = "reset", .length = kCommandBytes};
    default:
        return {};
    }
}

InstrumentModel::FrameShape LoggerModel::MonitorLoadFrame(uint8_t first) const
{
    // Right after an accepted header, the next frame is that block's data whatever its first byte:
    // up to 250 bytes plus the XOR byte.
    if (m_expectBlockData) return {.kind = "monitor-data", .maxLength = kMonitorBlockBytes + 1};
    if (first == kCmdData) return {.kind = "monitor-header", .length = kCommandBytes};
    if (first == kCmdMonitorStart) return {.kind = "monitor-start", .length = kCommandBytes};
    return {};
}

InstrumentModel::FrameShape LoggerModel::MonitorFrame(uint8_t first) const
{
    // The same holds for a firmware block after an accepted block header: up to 1024 bytes plus
    // the XOR byte, judged by the SUB branch of JudgeData.
    if (m_expectBlockData) return {.kind = "data", .maxLength = kFirmwareBlockBytes + 1};
    switch (first) {
    case kCmdSub:
        return {.kind = "command", .length = kCommandBytes};
    case kCmdSerialNumber:
        return {.kind = "serial-request", .length = kCommandBytes};
    case kCmdErase:
        return {.kind = "erase", .length = kCommandBytes};
    case kCmdData:
        return {.kind = "block-header", .length = kCommandBytes};
    case kCmdProgram:
        return {.kind = "program", .length = kCommandBytes};
    case kCmdReset:
        return {.kind = "reset", .length = kCommandBytes};
    // Under the running monitor, another monitor start is only checked for its form and then
    // acknowledged.
    case kCmdMonitorStart:
        return {.kind = "monitor-start", .length = kCommandBytes};
    default:
        return {};
    }
}

void LoggerModel::JudgeFrame(FrameRecord& frame)
{
    // A linear search by kind; a kind with no entry gets no judgement.
    for (const JudgeEntry& entry : kJudges)
        if (entry.kind == frame.kind) return (this->*entry.judge)(frame);
}

// ---- checks --------------------------------------------------------------

bool LoggerModel::IsExactCommand(const FrameRecord& f, uint8_t command)
{
    // A command frame is four bytes, so the trailing sum covers the first three; these commands
    // must carry counter 0.
    if (!SumTrails(f.bytes)) {
        Error("sum byte " + HexByte(f.bytes.back()) + ", expected " + HexByte(Sum8(f.bytes.data(), 3)));
        return false;
    }
    if (CommandCounter(f.bytes) != 0) {
        Error("counter " + std::to_string(CommandCounter(f.bytes)) + ", this command carries 0");
        return false;
    }
    // A wrong first byte returns false without reporting an error.
    return f.bytes[0] == command;
}

bool LoggerModel::CounterFollows(uint16_t counter, const std::optional<uint16_t>& expected)
{
    // With no expectation yet, a counter is taken as it comes.
    if (!expected || counter == *expected) return true;
    Error("counter " + std::to_string(counter) + ", expected " + std::to_string(*expected));
    return false;
}

bool LoggerModel::TakeData(FrameRecord& f, uint16_t counter, const uint8_t* data, size_t n)
{
    BlockWriter& w = m_writer;
    // The checks run in order: erased, image not ended, block not overfull, flash not overrun. The
    // first failure rejects the frame, changes nothing, and the caller sends no answer.
    if (!w.erased) {
        Error("data before the erase");
        return false;
    }
    if (w.ended) {
        Error("data after the image's short last block was written");
        return false;
    }
    // Example: 16300 bytes buffered plus 250 more make 16550, which is over 16384, so a full block
    // was never followed by a program command.
    if (w.buffer.size() + n > kBlockBytes) {
        Error("data would run past the 16 KiB block at " + HexAddress(w.position - uint32_t(w.buffer.size())) +
              ": the program command is missing");
        return false;
    }
    if (size_t(w.position) + n > FlashSize()) {
        Error("data runs past the end of the flash at " + HexAddress(FlashSize()));
        return false;
    }
    f.accepted = true;
    f.counter = counter;
    f.address = w.position;
    f.payload = n;
    if (!w.firstCounter) w.firstCounter = counter;
    w.buffer.insert(w.buffer.end(), data, data + n);
    w.position += uint32_t(n);
    // Counters go down by one for each accepted data frame. A program command leaves this value
    // alone, so the data after it carries the same counter the program command did.
    w.nextCounter = uint16_t(counter - 1);
    return true;
}

// ---- judges ----------------------------------------------------------------

void LoggerModel::JudgeWakeup(FrameRecord& f)
{
    // Any wake-up frame is accepted; the answer is the settings' CPU identifier, passed through
    // CpuIdentifierToSend.
    f.accepted = true;
    Reply({CpuIdentifierToSend(m_settings.cpuId)});
    m_stage = Stage::Preloader;
}

void LoggerModel::JudgePreloader(FrameRecord& f)
{
    f.accepted = true;
    f.payload = f.bytes.size();
    StoreLoaded("preloader", 0, f.bytes.data(), f.bytes.size());
    Reply({kPreloaderAck});
    m_stage = Stage::Boot;
}

void LoggerModel::JudgeBoot(FrameRecord& f)
{
    f.accepted = true;
    f.payload = f.bytes.size();
    StoreLoaded("boot", 0, f.bytes.data(), f.bytes.size());
    Reply({m_settings.bootAck});
    // Only the boot answer and the next stage tell the boards apart here.
    m_stage = m_subBoard ? Stage::MonitorLoad : Stage::Loader;
}

void LoggerModel::JudgeErase(FrameRecord& f)
{
    if (!IsExactCommand(f, kCmdErase)) return;
    f.accepted = true;
    EraseFlash();
    // A fresh writer drops buffered bytes, counters and the ended mark, and puts the write
    // position back at address 0.
    m_writer = BlockWriter{.erased = true};
    // The OL7270 takes the command at once and reports the end of the erase;
    // the SUB board's monitor answers only when it is done.
    if (!m_subBoard) Reply({kAck});
    Reply({kAck}, m_settings.eraseUs);
    BusyFor(m_settings.eraseUs, "the erase");
}

void LoggerModel::JudgeData(FrameRecord& f)
{
    if (m_subBoard) {
        // Cleared first, so the next frame is read as a command again even when this block is
        // rejected; the writer still expects the same counter, so the header can be resent.
        m_expectBlockData = false;
        const size_t n = f.bytes.size() - 1;
        // A lone byte leaves no data and fails here too.
        if (n == 0 || Xor8(f.bytes.data(), n) != f.bytes.back()) {
            Error("check byte " + HexByte(f.bytes.back()) + ", the data's XOR is " + HexByte(Xor8(f.bytes.data(), n)));
            return;
        }
        // The counter was checked against the writer when the header came, so here it is only
        // recorded.
        if (TakeData(f, m_headerCounter, f.bytes.data(), n)) Reply({kAck});
        return;
    }
    // OL7270: one frame carries the header, the data and a sum over all bytes but the last.
    if (!SumTrails(f.bytes)) {
        Error("sum byte " + HexByte(f.bytes.back()) + ", expected " +
              HexByte(Sum8(f.bytes.data(), f.bytes.size() - 1)));
        return;
    }
    const size_t n = f.bytes[3];
    if (n == 0 || n > kMaxDataBytes) {
        Error("carries " + std::to_string(n) + " data bytes; 1 to 250 are allowed");
        return;
    }
    const uint16_t counter = CommandCounter(f.bytes);
    if (!CounterFollows(counter, m_writer.nextCounter)) return;
    if (TakeData(f, counter, f.bytes.data() + kDataHeaderBytes, n)) Reply({kAck});
}

void LoggerModel::JudgeProgram(FrameRecord& f)
{
    // Only the sum is checked here; the counter must equal the one the next data frame would
    // carry.
    if (!SumTrails(f.bytes)) {
        Error("sum byte " + HexByte(f.bytes.back()) + ", expected " + HexByte(Sum8(f.bytes.data(), 3)));
        return;
    }
    BlockWriter& w = m_writer;
    const uint16_t counter = CommandCounter(f.bytes);
    // An empty buffer means a repeated program command, or one sent before any data.
    if (w.buffer.empty()) {
        Error("program command without data since the last one");
        return;
    }
    if (!CounterFollows(counter, w.nextCounter)) return;
    // Example: after 40000 bytes, the third block starts at 40000 - 7232 = 32768.
    const uint32_t base = w.position - uint32_t(w.buffer.size());
    // A write over unerased flash is reported, yet the block still counts as written and the
    // buffer is cleared.
    if (!ProgramFlash(base, w.buffer.data(), w.buffer.size()))
        Error("block at " + HexAddress(base) + " written over flash that was not erased");
    f.accepted = true;
    f.counter = counter;
    f.address = base;
    f.payload = w.buffer.size();
    // A block short of 16 KiB ends the image: 40000 % 16384 = 7232, so TakeData refuses any later
    // data. A full last block does not set this mark.
    if (w.position % kBlockBytes != 0) w.ended = true;
    w.buffer.clear();
    Reply({kAck}, m_settings.writeUs);
    BusyFor(m_settings.writeUs, "writing a block");
}

void LoggerModel::JudgeReset(FrameRecord& f)
{
    if (!IsExactCommand(f, kCmdReset)) return;
    const BlockWriter& w = m_writer;
    // Unwritten bytes and a first counter that does not match the whole blocks sent are reported,
    // but the reset is still accepted.
    if (!w.buffer.empty())
        Error(std::to_string(w.buffer.size()) + " bytes sent after the last program command were never written");
    // Example: 40000 bytes make 40000 / 16384 = 2 whole blocks, so the first data counter had to
    // be 2.
    const uint16_t blocks = uint16_t(w.position / kBlockBytes);
    if (w.firstCounter && *w.firstCounter != blocks)
        Error("the first data counter was " + std::to_string(*w.firstCounter) + ", the " +
              std::to_string(w.position) + " bytes sent make it " + std::to_string(blocks));
    f.accepted = true;
    Reply({kAck});
    // The restart brings the firmware up at its own rate; it says so once it runs.
    SetLine(NormalLine());
    BusyFor(m_settings.restartUs, "the restart");
    Reply({kReadyByte}, m_settings.restartUs);
    m_stage = Stage::Firmware;
    m_expectBlockData = false;
}

void LoggerModel::JudgeClock(FrameRecord& f)
{
    std::string why;
    const std::optional<ClockSetting> clock = ParseDleClock(f.bytes, &why);
    if (!clock) {
        Error(why);
        return;
    }
    f.accepted = true;
    AddClock(*clock);
    Reply({kAck});
    // A good clock frame completes the run, whether it comes straight after power-on or after the
    // reset.
    m_stage = Stage::Firmware;
    SetComplete();
}

void LoggerModel::JudgeMonitorHeader(FrameRecord& f)
{
    // A monitor header is four bytes with a sum over the first three.
    if (!SumTrails(f.bytes)) {
        Error("sum byte " + HexByte(f.bytes.back()) + ", expected " + HexByte(Sum8(f.bytes.data(), 3)));
        return;
    }
    const uint16_t counter = CommandCounter(f.bytes);
    if (!CounterFollows(counter, m_monitorNext)) return;
    f.accepted = true;
    f.counter = counter;
    m_headerCounter = counter;
    if (!m_monitorFirst) m_monitorFirst = counter;
    m_expectBlockData = true;
    Reply({kAck});
}

void LoggerModel::JudgeMonitorData(FrameRecord& f)
{
    m_expectBlockData = false;
    const size_t n = f.bytes.size() - 1;
    if (n == 0 || Xor8(f.bytes.data(), n) != f.bytes.back()) {
        Error("check byte " + HexByte(f.bytes.back()) + ", the data's XOR is " + HexByte(Xor8(f.bytes.data(), n)));
        return;
    }
    f.accepted = true;
    f.counter = m_headerCounter;
    // Blocks are appended: each address is the monitor's size so far, so the second block lands at
    // 250.
    f.address = uint32_t(LoadedSize("monitor"));
    f.payload = n;
    StoreLoaded("monitor", f.address, f.bytes.data(), n);
    m_monitorNext = uint16_t(m_headerCounter - 1);
    Reply({kAck});
}

void LoggerModel::JudgeMonitorStart(FrameRecord& f)
{
    if (!IsExactCommand(f, kCmdMonitorStart)) return;
    // Only at the end of the monitor load: some monitor bytes must be in, and a first counter that
    // differs from the size in whole 250-byte blocks is reported without refusing the start.
    if (m_stage == Stage::MonitorLoad) {
        const size_t size = LoadedSize("monitor");
        if (size == 0) {
            Error("monitor start before any monitor block");
            return;
        }
        // Example: blocks counted 2, 1, 0 carrying 250, 250 and 100 bytes make 600 bytes, and 600
        // / 250 = 2 matches the first counter.
        if (m_monitorFirst && *m_monitorFirst != uint16_t(size / kMonitorBlockBytes))
            Error("the first monitor counter was " + std::to_string(*m_monitorFirst) + ", the " +
                  std::to_string(size) + " monitor bytes make it " + std::to_string(size / kMonitorBlockBytes));
    }
    f.accepted = true;
    m_stage = Stage::Monitor;
    Reply({kAck});
}

// The SUB command needs only to be well formed; it changes no state.
void LoggerModel::JudgeSubCommand(FrameRecord& f)
{
    if (!IsExactCommand(f, kCmdSub)) return;
    f.accepted = true;
    Reply({kAck});
}

void LoggerModel::JudgeSerialRequest(FrameRecord& f)
{
    if (!IsExactCommand(f, kCmdSerialNumber)) return;
    f.accepted = true;
    const uint32_t sn = Options().serialNumber;
    // ACK, then the serial number low byte first: 0x12345678 goes out as 0x78, 0x56, 0x34, 0x12.
    Reply({kAck, uint8_t(sn), uint8_t(sn >> 8), uint8_t(sn >> 16), uint8_t(sn >> 24)});
}

void LoggerModel::JudgeBlockHeader(FrameRecord& f)
{
    if (!SumTrails(f.bytes)) {
        Error("sum byte " + HexByte(f.bytes.back()) + ", expected " + HexByte(Sum8(f.bytes.data(), 3)));
        return;
    }
    // Block headers share the writer's counter with the data they announce, so the erase must come
    // first, and each header carries the counter after the last block taken.
    if (!m_writer.erased) {
        Error("block header before the erase");
        return;
    }
    const uint16_t counter = CommandCounter(f.bytes);
    if (!CounterFollows(counter, m_writer.nextCounter)) return;
    f.accepted = true;
    f.counter = counter;
    m_headerCounter = counter;
    m_expectBlockData = true;
    Reply({kAck});
}

std::shared_ptr<InstrumentModel> MakeLoggerModel(const ModelProfile& profile, const ModelOptions& options)
{
    return std::make_shared<LoggerModel>(profile, options);
}

}  // namespace velox::sim
