// The handheld instruments (DA6140, OP6120, OP1730) as the host meets them:
// a ROM loader that wakes on 0x00 at whatever rate it comes, takes a boot
// header and a boot block, then the boot block's loader takes a monitor in
// small blocks and starts it. The monitor echoes resync bytes, erases,
// fills 16 KiB sectors block by block, writes a sector on command, sets the
// clock and reads memory back in 512-byte blocks.
#include <algorithm>
#include <memory>

#include "sim/model_common.h"

namespace velox::sim {

namespace {

constexpr size_t kBootHeaderBytes = 32;
constexpr size_t kBootBlockMaxBytes = 1000;
constexpr uint8_t kBootBlockEnd = 0xFF;
constexpr uint8_t kBootAck = 0xAA;
constexpr size_t kMonitorHeaderBytes = 5;  // 0x01, 0x30, position high, position low, n
constexpr size_t kMonitorBlockMaxData = 244;
constexpr uint8_t kMonitorTag = 0x30;
constexpr size_t kMonitorStartBytes = 8;
constexpr size_t kDataHeaderBytes = 5;  // 0x01, position low, offset high, n low, n high
constexpr size_t kProgramBytes = 3;
constexpr size_t kEraseBytes = 3;
constexpr size_t kClockBytes = 8;
constexpr size_t kReadBytes = 7;
// Each read answer carries exactly this many flash bytes.
constexpr size_t kReadBlockBytes = 512;

enum : uint8_t {
    kCmdResync = 0x00,
    kCmdData = 0x01,
    kCmdProgram = 0x02,
    kCmdRead = 0x03,
    kCmdErase = 0x04,
    kCmdClock = 0x05,
    kCmdMonitorStart = 0x06,
};

// The monitor block and start frames sum to zero with their last byte.
bool SumsToZero(const std::vector<uint8_t>& f) { return Sum8(f.data(), f.size()) == 0; }

}  // namespace

// Walks PowerOn, BootHeader, BootBlock, MonitorLoad, then Monitor, or goes from PowerOn straight
// to Firmware on a clock frame. BeginFrame picks a frame's kind and length from the stage and its
// first byte, and JudgeFrame passes the finished frame to the judge of that kind.
class HandheldModel final : public InstrumentModel {
public:
    HandheldModel(const ModelProfile& profile, const ModelOptions& options)
        : InstrumentModel(std::string(profile.name), options, profile.flashBytes),
          m_settings(SettingsFor(profile, options))
    {
        // Starts on the loader rate when the profile has one, otherwise on the normal rate, with
        // parity 0 either way.
        SetLine({m_settings.loaderBaud ? m_settings.loaderBaud : m_settings.normalBaud, 0});
    }

protected:
    bool Hears(const LineSettings& host, uint64_t atUs) override;
    FrameShape BeginFrame(uint8_t first, uint64_t atUs) override;
    void JudgeFrame(FrameRecord& frame) override;

private:
    enum class Stage { PowerOn, BootHeader, BootBlock, MonitorLoad, Monitor, Firmware };

    // One sector filled block by block, written on the program command. A
    // block or a program command sent again after a lost answer is taken again.
    struct SectorWriter {
        // Set only by the erase; data blocks are refused until then.
        bool erased = false;
        // The sector being filled; its flash address is sector times the sector size.
        uint32_t sector = 0;
        // One sector's worth of 0xFF, so bytes never sent stay erased.
        std::vector<uint8_t> buffer = std::vector<uint8_t>(kBlockBytes, 0xFF);
        // The sector offset just past the last block taken, which is where the next new block must
        // start.
        uint32_t fill = 0;
        // The offset of the last block taken, so that the same block sent again is accepted.
        std::optional<uint32_t> lastOffset{};
        bool written = false;  // the sector was written; the next block opens the next sector
    };

    using Judge = void (HandheldModel::*)(FrameRecord&);
    struct JudgeEntry {
        std::string_view kind;
        Judge judge;
    };
    static const JudgeEntry kJudges[];

    LineSettings NormalLine() const { return {m_settings.normalBaud, 0}; }
    FrameShape MonitorFrame(uint8_t first) const;

    void JudgeWakeup(FrameRecord& f);
    void JudgeBootHeader(FrameRecord& f);
    void JudgeBoot(FrameRecord& f);
    void JudgeMonitorBlock(FrameRecord& f);
    void JudgeMonitorStart(FrameRecord& f);
    void JudgeResync(FrameRecord& f);
    void JudgeErase(FrameRecord& f);
    void JudgeData(FrameRecord& f);
    void JudgeProgram(FrameRecord& f);
    void JudgeRead(FrameRecord& f);
    void JudgeClock(FrameRecord& f);

    bool SumOk(const FrameRecord& f);
    bool BlockFits(uint32_t offset, size_t n);

    ModelSettings m_settings;
    Stage m_stage = Stage::PowerOn;
    // The position of the last monitor block taken; a block resent after a lost answer carries it
    // and is taken again.
    std::optional<uint32_t> m_lastMonitorPosition;
    SectorWriter m_writer;
};

const HandheldModel::JudgeEntry HandheldModel::kJudges[] = {
    {"wakeup", &HandheldModel::JudgeWakeup},
    {"boot-header", &HandheldModel::JudgeBootHeader},
    {"boot", &HandheldModel::JudgeBoot},
    {"monitor-block", &HandheldModel::JudgeMonitorBlock},
    {"monitor-start", &HandheldModel::JudgeMonitorStart},
    {"resync", &HandheldModel::JudgeResync},
    {"erase", &HandheldModel::JudgeErase},
    {"data", &HandheldModel::JudgeData},
    {"program", &HandheldModel::JudgeProgram},
    {"read", &HandheldModel::JudgeRead},
    {"clock", &HandheldModel::JudgeClock},
};

// ---- framing -----------------------------------------------------------

bool HandheldModel::Hears(const LineSettings& host, uint64_t)
{
    // Once woken, the instrument hears only the line it settled on.
    if (m_stage != Stage::PowerOn) return host == Line();
    // With no loader rate, any rate with parity 0 wakes the loader, and the line then follows that
    // rate. Otherwise only the loader rate or the normal line does.
    const bool loader = m_settings.loaderBaud == 0 ? host.parity == 0 : host.baud == m_settings.loaderBaud && host.parity == 0;
    if (!loader && host != NormalLine()) return false;
    SetLine(host);
    return true;
}

InstrumentModel::FrameShape HandheldModel::BeginFrame(uint8_t first, uint64_t)
{
    switch (m_stage) {
    case Stage::PowerOn:
        if (first == kCmdResync) return {.kind = "wakeup", .length = 1};
        // A DLE clock frame on the normal line at power-on skips the loaders; JudgeClock then
        // moves to Firmware.
        if (first == kDle && Line() == NormalLine()) return {.kind = "clock", .lengthFromHeader = DleFrameLength};
        return {};
    case Stage::BootHeader:
        return {.kind = "boot-header", .length = kBootHeaderBytes};
    case Stage::BootBlock:
        // The boot block has no length header; its length is capped at kBootBlockMaxBytes.
        return {.kind = "boot", .maxLength = kBootBlockMaxBytes};
    case Stage::MonitorLoad:
        if (first == kCmdData)
            return {.kind = "monitor-block", .lengthFromHeader = [](const std::vector<uint8_t>& f) -> size_t {
                        // Length is the 5 header bytes, n data bytes and one sum byte, for example
                        // n = 244 gives 250. It is 0 until the header is complete.
                        return f.size() >= kMonitorHeaderBytes ? kMonitorHeaderBytes + f[4] + 1 : 0;
                    }};
        if (first == kCmdMonitorStart) return {.kind = "monitor-start", .length = kMonitorStartBytes};
        return {};
    case Stage::Monitor:
        return MonitorFrame(first);
    case Stage::Firmware:
        if (first == kDle) return {.kind = "clock", .lengthFromHeader = DleFrameLength};
        return {};
    }
    return {};
}

InstrumentModel::FrameShape HandheldModel::MonitorFrame(uint8_t first) const
{
    switch (first) {
    case kCmdResync:
        return {.kind = "resync", .length = 1, .counted = false};
    case kCmdData:
        return {.kind = "data", .lengthFromHeader = [](const std::vector<uint8_t>& f) -> size_t {
                    // n is little-endian in bytes 3 and 4: 0x00 0x02 gives 512, so the frame is 5
                    // + 512 + 1 = 518 bytes.
                    return f.size() >= kDataHeaderBytes ? kDataHeaderBytes + size_t(f[3] | f[4] << 8) + 1 : 0;
                }};
    case kCmdProgram:
        return {.kind = "program", .length = kProgramBytes};
    case kCmdRead:
        return {.kind = "read", .length = kReadBytes};
    case kCmdErase:
        return {.kind = "erase", .length = kEraseBytes};
    case kCmdClock:
        return {.kind = "clock", .length = kClockBytes};
    case kCmdMonitorStart:
        // A start frame is also taken in the Monitor stage, so one resent after a lost answer is
        // answered again.
        return {.kind = "monitor-start", .length = kMonitorStartBytes};
    default:
        return {};
    }
}

void HandheldModel::JudgeFrame(FrameRecord& frame)
{
    // The first entry with the frame's kind judges it; a kind with no entry leaves the frame as it
    // is.
    for (const JudgeEntry& entry : kJudges)
        if (entry.kind == frame.kind) return (this->*entry.judge)(frame);
}

// ---- checks --------------------------------------------------------------

bool HandheldModel::SumOk(const FrameRecord& f)
{
    if (SumTrails(f.bytes)) return true;
    // The message sets the last byte against the 8-bit sum of all bytes before it.
    Error("sum byte " + HexByte(f.bytes.back()) + ", expected " + HexByte(Sum8(f.bytes.data(), f.bytes.size() - 1)));
    return false;
}

bool HandheldModel::BlockFits(uint32_t offset, size_t n)
{
    if (n == 0) {
        Error("a data block without data");
        return false;
    }
    // For example, offset 16000 with 512 bytes ends at 16512, past a 16 KiB sector.
    if (offset + n > kBlockBytes) {
        Error("block at sector offset " + std::to_string(offset) + " with " + std::to_string(n) +
              " bytes crosses the 16 KiB sector");
        return false;
    }
    return true;
}

// ---- the ROM loader and the boot block's loader ----------------------------

void HandheldModel::JudgeWakeup(FrameRecord& f)
{
    f.accepted = true;
    // Answers with the CPU identifier. Hears has already moved the line to the host's rate.
    Reply({CpuIdentifierToSend(m_settings.cpuId)});
    m_stage = Stage::BootHeader;
}

void HandheldModel::JudgeBootHeader(FrameRecord& f)
{
    f.accepted = true;
    // All 32 header bytes are the payload.
    f.payload = f.bytes.size();
    StoreLoaded("boot-header", 0, f.bytes.data(), f.bytes.size());
    m_stage = Stage::BootBlock;
}

void HandheldModel::JudgeBoot(FrameRecord& f)
{
    // The frame must end with 0xFF, and that end byte is left out of the stored payload.
    if (f.bytes.back() != kBootBlockEnd) {
        Error("boot block of " + std::to_string(f.bytes.size()) + " bytes ends with " + HexByte(f.bytes.back()) +
              ", not 0xFF");
        return;
    }
    f.accepted = true;
    f.payload = f.bytes.size() - 1;
    StoreLoaded("boot", 0, f.bytes.data(), f.payload);
    Reply({kBootAck});
    m_stage = Stage::MonitorLoad;
}

void HandheldModel::JudgeMonitorBlock(FrameRecord& f)
{
    // Here the last byte makes the whole frame sum to zero, unlike the trailing sum that SumOk
    // checks.
    if (!SumsToZero(f.bytes)) {
        Error("frame sums to " + HexByte(Sum8(f.bytes.data(), f.bytes.size())) + ", not 0");
        return;
    }
    const size_t n = f.bytes[4];
    if (f.bytes[1] != kMonitorTag || n == 0 || n > kMonitorBlockMaxData) {
        Error("header " + HexByte(f.bytes[1]) + " with " + std::to_string(n) +
              " bytes; a monitor block is tagged 0x30 and carries 1 to 244");
        return;
    }
    // The position is big-endian: bytes 0x00 0xF4 give 244.
    const uint32_t position = uint32_t(f.bytes[2] << 8 | f.bytes[3]);
    const uint32_t next = uint32_t(LoadedSize("monitor"));
    // A block must go on at the loaded size LoadedSize reports, or repeat the previous block's
    // position after a lost answer.
    if (position != next && position != m_lastMonitorPosition) {
        Error("monitor block at " + std::to_string(position) + ", expected " + std::to_string(next));
        return;
    }
    f.accepted = true;
    f.address = position;
    f.payload = n;
    m_lastMonitorPosition = position;
    StoreLoaded("monitor", position, f.bytes.data() + kMonitorHeaderBytes, n);
    Reply({kAck});
}

void HandheldModel::JudgeMonitorStart(FrameRecord& f)
{
    // The seven fixed bytes; the eighth is the byte that brings the frame's sum to zero.
    static constexpr uint8_t kStart[] = {kCmdMonitorStart, kMonitorTag, 0x00, 0x00, 0x55, 0x55, 0x55};
    if (!SumsToZero(f.bytes) || !std::equal(std::begin(kStart), std::end(kStart), f.bytes.begin())) {
        Error("not the monitor start frame 06 30 00 00 55 55 55 with its sum");
        return;
    }
    // Only in MonitorLoad must a block have come first; in Monitor a repeated start is simply
    // taken.
    if (m_stage == Stage::MonitorLoad && LoadedSize("monitor") == 0) {
        Error("monitor start before any monitor block");
        return;
    }
    f.accepted = true;
    m_stage = Stage::Monitor;
    Reply({kAck});
}

// ---- the monitor -----------------------------------------------------------

void HandheldModel::JudgeResync(FrameRecord& f)
{
    f.accepted = true;
    // The monitor echoes the resync byte 0x00.
    Reply({kCmdResync});
}

void HandheldModel::JudgeErase(FrameRecord& f)
{
    // The second byte must repeat the erase command.
    if (!SumOk(f) || f.bytes[1] != kCmdErase) {
        Error("not the erase frame 04 04 08");
        return;
    }
    f.accepted = true;
    EraseFlash();
    // A fresh writer, ready for sector 0 at offset 0.
    m_writer = SectorWriter{.erased = true};
    Reply({kAck});
    // The first ACK takes the frame; a second one comes eraseUs later, and the instrument is busy
    // until then.
    Reply({kAck}, m_settings.eraseUs);
    BusyFor(m_settings.eraseUs, "the erase");
}

void HandheldModel::JudgeData(FrameRecord& f)
{
    if (!SumOk(f)) return;
    SectorWriter& w = m_writer;
    // Offset from byte 1 (low) and byte 2 (high); n from bytes 3 and 4, also low byte first.
    const uint32_t offset = uint32_t(f.bytes[1] | f.bytes[2] << 8);
    const size_t n = size_t(f.bytes[3] | f.bytes[4] << 8);
    if (!w.erased) {
        Error("data before the erase");
        return;
    }
    if (!BlockFits(offset, n)) return;
    // After a program, the next block must open the next sector at offset 0, with a fresh 0xFF
    // buffer.
    if (w.written) {
        if (offset != 0) {
            Error("sector " + std::to_string(w.sector + 1) + " opened at offset " + std::to_string(offset));
            return;
        }
        w = SectorWriter{.erased = true, .sector = w.sector + 1};
    } else if (offset != w.fill && offset != w.lastOffset) {
        Error("block at sector offset " + std::to_string(offset) + ", expected " + std::to_string(w.fill));
        return;
    }
    if (size_t(w.sector) * kBlockBytes + offset + n > FlashSize()) {
        Error("data runs past the end of the flash");
        return;
    }
    // Only the buffer changes; flash is written on the program command.
    std::copy_n(f.bytes.begin() + kDataHeaderBytes, n, w.buffer.begin() + offset);
    w.lastOffset = offset;
    w.fill = offset + uint32_t(n);
    f.accepted = true;
    f.counter = w.sector;
    f.address = w.sector * kBlockBytes + offset;
    f.payload = n;
    Reply({kAck});
}

void HandheldModel::JudgeProgram(FrameRecord& f)
{
    if (!SumOk(f)) return;
    SectorWriter& w = m_writer;
    const uint32_t sector = f.bytes[1];
    // A repeated program for the sector just written is only answered again, not written twice.
    const bool again = w.written && sector == w.sector;  // its answer was lost
    if (!again) {
        // Needs at least one block since the last write.
        if (w.fill == 0 || w.written) {
            Error("program sector " + std::to_string(sector) + " without data");
            return;
        }
        if (sector != w.sector) {
            Error("program sector " + std::to_string(sector) + ", the data was sent for sector " +
                  std::to_string(w.sector));
            return;
        }
        // A failed write is reported, but the frame is still taken and answered.
        if (!ProgramFlash(sector * kBlockBytes, w.buffer.data(), w.fill))
            Error("sector " + std::to_string(sector) + " written over flash that was not erased");
        w.written = true;
    }
    f.accepted = true;
    f.counter = sector;
    f.address = sector * kBlockBytes;
    // Only the bytes filled so far are written and counted, not the whole sector.
    f.payload = w.fill;
    Reply({kAck});
    Reply({kAck}, m_settings.writeUs);
    BusyFor(m_settings.writeUs, "writing a sector");
}

void HandheldModel::JudgeRead(FrameRecord& f)
{
    if (!SumOk(f)) return;
    // Byte 1 holds bits 16 to 23, byte 3 the middle and byte 2 the low byte: 01 00 10 gives
    // 0x011000.
    const uint32_t address = uint32_t(f.bytes[1] << 16 | f.bytes[3] << 8 | f.bytes[2]);
    const size_t length = size_t(f.bytes[4] | f.bytes[5] << 8);  // low byte first: 0x00 0x02
    if (length != kReadBlockBytes) {
        Error("read of " + std::to_string(length) + " bytes; the monitor reads 512");
        return;
    }
    if (address + kReadBlockBytes > FlashSize()) {
        Error("read at " + HexAddress(address) + " runs past the end of the flash");
        return;
    }
    f.accepted = true;
    f.address = address;
    f.payload = kReadBlockBytes;
    std::vector<uint8_t> reply{kAck};
    reply.insert(reply.end(), Flash().begin() + address, Flash().begin() + address + kReadBlockBytes);
    // The answer is the ACK, 512 flash bytes and a sum over both: 514 bytes.
    reply.push_back(Sum8(reply.data(), reply.size()));
    Reply(std::move(reply));
    // Reading the last block of the flash ends the run.
    if (address + kReadBlockBytes == FlashSize()) SetComplete();
}

void HandheldModel::JudgeClock(FrameRecord& f)
{
    std::string why;
    const std::optional<ClockSetting> clock =
        f.bytes.front() == kDle ? ParseDleClock(f.bytes, &why) : ParseHandheldClock(f.bytes, &why);
    if (!clock) {
        Error(why);
        return;
    }
    f.accepted = true;
    AddClock(*clock);
    // A clock set at power-on means the firmware runs, so from then on only DLE clock frames are
    // heard.
    if (m_stage == Stage::PowerOn) m_stage = Stage::Firmware;
    Reply({kAck});
    SetComplete();
}

std::shared_ptr<InstrumentModel> MakeHandheldModel(const ModelProfile& profile, const ModelOptions& options)
{
    return std::make_shared<HandheldModel>(profile, options);
}

}  // namespace velox::sim
