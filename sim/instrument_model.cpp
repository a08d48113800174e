/*
 * Turns timed host bytes into judged frames and queues the instrument's timed replies. Receive
 * stamps each byte with the moment its last bit lands, and Feed groups bytes into frames using the
 * FrameShape that a subclass's BeginFrame returns. FinishFrame records each frame and hands it to
 * JudgeFrame, unless a NAK fault answers it first. JudgeFrame answers through Reply and Schedule,
 * which feed a due-ordered queue that TakeOutput drains. FireIdle runs before each time-dependent
 * step, so frames ended or stalled by silence are resolved before later bytes; public entries take
 * the mutex, and the protected helpers rely on it already being held.
 */
#include "sim/instrument_model.h"

#include <algorithm>
#include <cstdio>

namespace velox::sim {

namespace {

// A frame whose bytes stop coming for this long has ended: the ones whose
// length is left open (the last, shorter block of a run) are judged then,
// the others are incomplete. Long against the gaps inside one write, short
// against the host's own reply time-outs.
constexpr uint64_t kFrameIdleUs = 20'000;

// Formats a byte for error texts, such as "0x1B"; the four characters and terminator fit the
// 8-byte buffer.
std::string Hex(uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

// Counts one start bit, eight data bits and one stop bit, plus a parity bit for any nonzero parity
// code.
uint32_t BitsPerByte(const LineSettings& line) { return line.parity == 0 ? 10 : 11; }

uint64_t WireTimeUs(const LineSettings& line, uint64_t count)
{
    if (line.baud == 0) return 0;
    const uint64_t bits = count * BitsPerByte(line);
    // Rounds up to whole microseconds: one byte at 9600 baud with no parity is 10 bits, 10,000,000
    // / 9600 = 1041.67, giving 1042. Baud 0 returns 0 instead of dividing by zero.
    return (bits * 1'000'000 + line.baud - 1) / line.baud;
}

std::string DescribeLine(const LineSettings& line)
{
    return std::to_string(line.baud) + " baud, " + (line.parity == 0 ? "no parity" : "even parity");
}

InstrumentModel::InstrumentModel(std::string typeName, const ModelOptions& options, uint32_t flashBytes)
    : m_typeName(std::move(typeName)), m_options(options), m_flash(flashBytes, 0xFF)
{
    // Preset content longer than the flash is cut off, and flash beyond shorter content stays
    // 0xFF.
    const size_t preset = std::min(options.memory.size(), m_flash.size());
    std::copy_n(options.memory.begin(), preset, m_flash.begin());
}

InstrumentModel::~InstrumentModel() = default;

// ---- the line ------------------------------------------------------------

void InstrumentModel::Receive(const uint8_t* data, size_t n, uint64_t sentUs, const LineSettings& line)
{
    std::lock_guard lock(m_mutex);
    // A burst queues behind one still on the line: if the last burst ends at 5000 and this one is
    // sent at 4000, it starts at 5000. At 9600 baud its bytes then land at 6042, 7084, and so on.
    const uint64_t start = std::max(sentUs, m_rxLineFreeUs);
    for (size_t k = 0; k < n; ++k) Feed(data[k], start + WireTimeUs(line, k + 1), line);
    m_rxLineFreeUs = start + WireTimeUs(line, n);
}

void InstrumentModel::AdvanceTo(uint64_t nowUs)
{
    std::lock_guard lock(m_mutex);
    FireIdle(nowUs);
}

std::optional<uint64_t> InstrumentModel::NextEventUs()
{
    std::lock_guard lock(m_mutex);
    std::optional<uint64_t> next;
    // Schedule only appends increasing due times, so the front is the earliest reply byte.
    if (!m_out.empty()) next = m_out.front().dueUs;
    if (m_inFrame) {
        // A pending frame is resolved one idle period after its last byte, either judged or
        // reported incomplete.
        const uint64_t idle = m_lastByteUs + kFrameIdleUs;
        if (!next || idle < *next) next = idle;
    }
    return next;
}

size_t InstrumentModel::TakeOutput(uint64_t nowUs, const LineSettings& hostLine, std::vector<uint8_t>& out)
{
    std::lock_guard lock(m_mutex);
    // Frames ended by silence are judged first, so their replies are already queued when due bytes
    // are drained.
    FireIdle(nowUs);
    size_t taken = 0;
    size_t k = 0;
    // Only the due prefix is removed; a byte sent at a line setting other than the host's is
    // counted as lost, not delivered.
    for (; k < m_out.size() && m_out[k].dueUs <= nowUs; ++k) {
        if (m_out[k].line == hostLine) {
            out.push_back(m_out[k].value);
            ++taken;
        } else {
            ++m_lost;
        }
    }
    m_out.erase(m_out.begin(), m_out.begin() + ptrdiff_t(k));
    return taken;
}

void InstrumentModel::PortOpened(uint64_t nowUs)
{
    std::lock_guard lock(m_mutex);
    FireIdle(nowUs);
    // Replies whose last bit landed before the port opened are dropped; those due at or after
    // nowUs remain.
    auto firstKept = std::find_if(m_out.begin(), m_out.end(), [&](const OutByte& b) { return b.dueUs >= nowUs; });
    m_out.erase(m_out.begin(), firstKept);
}

void InstrumentModel::NoteRts(bool on, uint64_t nowUs)
{
    std::lock_guard lock(m_mutex);
    m_rts.emplace_back(nowUs, on);
}

// The time argument is unused here; an override may let the heard line depend on it.
bool InstrumentModel::Hears(const LineSettings& host, uint64_t) { return host == m_line; }

void InstrumentModel::Feed(uint8_t byte, uint64_t atUs, const LineSettings& line)
{
    // A gap of at least kFrameIdleUs before this byte closes the old frame first, so this byte can
    // begin a new one.
    FireIdle(atUs);
    if (m_options.faults.silent || m_cut) return;
    if (atUs < m_busyUntilUs) {
        // Only the first byte of a busy spell is reported, because the text is cleared; later
        // bytes are still dropped until m_busyUntilUs.
        if (!m_busyWhat.empty()) Error("byte " + Hex(byte) + " arrived while the instrument was busy with " + m_busyWhat);
        m_busyWhat.clear();  // one note per busy spell
        return;
    }
    // One error per run of mismatched bytes; a heard byte re-arms the note.
    if (!Hears(line, atUs)) {
        if (!m_wrongRateNoted)
            Error("byte " + Hex(byte) + " sent at " + DescribeLine(line) + " while the instrument listens at " +
                  DescribeLine(m_line));
        m_wrongRateNoted = true;
        return;
    }
    m_wrongRateNoted = false;
    // Set before the skip check, so skipped bytes keep pushing the silence out; skipping ends only
    // after a full idle period.
    m_lastByteUs = atUs;
    if (m_skipping) return;
    if (!m_inFrame) {
        m_shape = BeginFrame(byte, atUs);
        if (m_shape.kind.empty()) {
            Error("unexpected byte " + Hex(byte) + "; ignoring the line until it falls silent");
            m_skipping = true;
            return;
        }
        m_inFrame = true;
        m_frame.clear();
    }
    m_frame.push_back(byte);
    // The header callback is asked after each byte until it returns a length; from then on the
    // length is fixed.
    if (m_shape.length == 0 && m_shape.lengthFromHeader) m_shape.length = m_shape.lengthFromHeader(m_frame);
    // Complete at the known length; a frame with neither length nor header callback ends at
    // maxLength when that is set, otherwise only by silence. With maxLength 6 the sixth byte
    // completes it.
    const bool complete = m_shape.length ? m_frame.size() >= m_shape.length
                                        : (!m_shape.lengthFromHeader && m_shape.maxLength &&
                                           m_frame.size() >= m_shape.maxLength);
    if (complete) FinishFrame(atUs);
}

void InstrumentModel::FireIdle(uint64_t nowUs)
{
    // m_lastByteUs starts at 0, so before any byte this returns only for nowUs below the idle
    // period.
    if (nowUs < m_lastByteUs + kFrameIdleUs) return;
    m_skipping = false;
    if (!m_inFrame) return;
    // A frame that ends by silence is judged at the moment silence is confirmed, and reply delays
    // count from then.
    const bool endsBySilence = m_shape.length == 0 && !m_shape.lengthFromHeader;
    if (endsBySilence) {
        FinishFrame(m_lastByteUs + kFrameIdleUs);
        return;
    }
    m_inFrame = false;
    // Produces, for example, "incomplete data frame: 5 of 12 bytes, then silence"; " of N" is left
    // out while the length is still unknown.
    std::string expected = m_shape.length ? " of " + std::to_string(m_shape.length) : "";
    Error("incomplete " + m_shape.kind + " frame: " + std::to_string(m_frame.size()) + expected +
          " bytes, then silence");
    m_frame.clear();
}

void InstrumentModel::FinishFrame(uint64_t judgeUs)
{
    m_inFrame = false;
    FrameRecord record;
    record.kind = m_shape.kind;
    record.bytes = std::move(m_frame);
    // A moved-from vector's state is unspecified; clearing makes the next frame start empty.
    m_frame.clear();
    record.endUs = m_lastByteUs;
    // Both counts rise before judging, so the frame being judged carries its own number (the first
    // is 1) in FaultHits and Error.
    if (m_shape.counted) ++m_countedFrames;
    auto count = std::find_if(m_kindCounts.begin(), m_kindCounts.end(),
                              [&](const auto& entry) { return entry.first == record.kind; });
    if (count == m_kindCounts.end()) count = m_kindCounts.insert(m_kindCounts.end(), {record.kind, 0});
    ++count->second;

    m_frames.push_back(std::move(record));
    // Reply and Error act on the frame only while this is set; clearing it afterwards turns later
    // Reply calls into no-ops.
    m_judging = &m_frames.back();
    m_judgeUs = judgeUs;
    // Re-armed per frame, so wrong-reply and noise faults touch only the first Reply of each
    // frame.
    m_firstReplyDone = false;
    // On a NAK fault JudgeFrame is skipped, so the record keeps accepted false.
    if (FaultHits(m_options.faults.nakAt))
        Reply({kNak});
    else
        JudgeFrame(*m_judging);
    // Checked after the replies are queued, so they still go out; from then on Feed drops every
    // byte.
    if (FaultHits(m_options.faults.cutAfter)) m_cut = true;
    m_judging = nullptr;
}

bool InstrumentModel::FaultHits(const FaultPoint& point) const
{
    if (!point.Armed() || !m_judging) return false;
    // An empty kind matches the n-th counted frame, and only when the current frame itself is
    // counted.
    if (point.kind.empty()) return m_shape.counted && m_countedFrames == point.frame;
    if (point.kind != m_judging->kind) return false;
    for (const auto& [kind, n] : m_kindCounts)
        if (kind == point.kind) return n == point.frame;
    return false;
}

// ---- helpers for the models ---------------------------------------------

void InstrumentModel::Error(std::string text)
{
    // Errors raised during judging get a prefix such as "data frame 4: "; those from Feed or
    // FireIdle have none.
    if (m_judging) {
        uint32_t n = 0;
        for (const auto& [kind, count] : m_kindCounts)
            if (kind == m_judging->kind) n = count;
        text = m_judging->kind + " frame " + std::to_string(n) + ": " + text;
    }
    m_errors.push_back(std::move(text));
}

void InstrumentModel::Reply(std::vector<uint8_t> bytes, uint64_t delayUs)
{
    if (!m_judging) return;
    const FaultSwitches& faults = m_options.faults;
    // Delays count from the judge time; the late-reply fault shifts every reply to this frame.
    uint64_t at = m_judgeUs + delayUs;
    if (FaultHits(faults.lateReplyAt)) at += faults.lateReplyUs;
    if (!m_firstReplyDone) {
        m_firstReplyDone = true;
        // An empty first reply keeps its wrong-byte fault unapplied; noise is still prepended and
        // recorded in the frame's reply.
        if (FaultHits(faults.wrongReplyAt) && !bytes.empty()) bytes[0] = faults.wrongReplyByte;
        if (FaultHits(faults.noiseAt)) bytes.insert(bytes.begin(), faults.noise.begin(), faults.noise.end());
    }
    m_judging->reply.insert(m_judging->reply.end(), bytes.begin(), bytes.end());
    Schedule(bytes, at);
}

void InstrumentModel::Schedule(const std::vector<uint8_t>& bytes, uint64_t atUs)
{
    // Uses the instrument's current line and stores it per byte, so TakeOutput can compare it with
    // the host's setting.
    const uint64_t start = std::max(atUs, m_txLineFreeUs);
    for (size_t k = 0; k < bytes.size(); ++k)
        m_out.push_back({bytes[k], start + WireTimeUs(m_line, k + 1), m_line});
    m_txLineFreeUs = start + WireTimeUs(m_line, bytes.size());
}

void InstrumentModel::BusyFor(uint64_t us, std::string what)
{
    // max keeps a longer spell already running; judged at 100000 with us 50000, the instrument is
    // busy until 150000.
    m_busyUntilUs = std::max(m_busyUntilUs, m_judgeUs + us);
    m_busyWhat = std::move(what);
}

void InstrumentModel::EraseFlash()
{
    std::fill(m_flash.begin(), m_flash.end(), 0xFF);
    // ProgrammedImage is empty again until the next ProgramFlash.
    m_highWater = 0;
}

bool InstrumentModel::ProgramFlash(uint32_t address, const uint8_t* data, size_t n)
{
    // The bound is checked in size_t, so a large address cannot wrap in 32 bits; out of range
    // writes nothing.
    if (size_t(address) + n > m_flash.size()) return false;
    bool clean = true;
    for (size_t k = 0; k < n; ++k) {
        uint8_t& cell = m_flash[address + k];
        // Bits can only be cleared: a cell of 0xF0 programmed with 0x0F becomes 0x00, and the call
        // returns false.
        if ((cell & data[k]) != data[k]) clean = false;
        cell &= data[k];
    }
    // The high water rises even when the write was not clean.
    m_highWater = std::max(m_highWater, size_t(address) + n);
    return clean;
}

void InstrumentModel::StoreLoaded(std::string_view stage, size_t offset, const uint8_t* data, size_t n)
{
    auto entry = std::find_if(m_loaded.begin(), m_loaded.end(), [&](const auto& e) { return e.first == stage; });
    if (entry == m_loaded.end()) entry = m_loaded.insert(m_loaded.end(), {std::string(stage), {}});
    std::vector<uint8_t>& memory = entry->second;
    // Gaps between stored pieces are filled with 0xFF, and later pieces overwrite overlapping
    // ones.
    if (memory.size() < offset + n) memory.resize(offset + n, 0xFF);
    std::copy_n(data, n, memory.begin() + ptrdiff_t(offset));
}

size_t InstrumentModel::LoadedSize(std::string_view stage) const
{
    for (const auto& [name, bytes] : m_loaded)
        if (name == stage) return bytes.size();
    return 0;
}

uint8_t InstrumentModel::CpuIdentifierToSend(uint8_t real) const
{
    // The wrongFirstByte fault, when set, replaces the real identifier.
    return m_options.faults.wrongFirstByte.value_or(real);
}

// ---- for tests -------------------------------------------------------------

std::vector<std::string> InstrumentModel::ProtocolErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

std::vector<FrameRecord> InstrumentModel::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<FrameRecord> InstrumentModel::FramesOf(std::string_view kind) const
{
    std::lock_guard lock(m_mutex);
    std::vector<FrameRecord> found;
    for (const FrameRecord& f : m_frames)
        if (f.kind == kind) found.push_back(f);
    return found;
}

std::vector<FrameRecord> InstrumentModel::FramesSince(size_t first) const
{
    std::lock_guard lock(m_mutex);
    // An index at or past the end gives an empty list.
    if (first >= m_frames.size()) return {};
    return {m_frames.begin() + ptrdiff_t(first), m_frames.end()};
}

size_t InstrumentModel::CountOf(std::string_view kind) const
{
    std::lock_guard lock(m_mutex);
    return size_t(std::count_if(m_frames.begin(), m_frames.end(), [&](const FrameRecord& f) { return f.kind == kind; }));
}

std::vector<size_t> InstrumentModel::PayloadSizes(std::string_view kind) const
{
    std::lock_guard lock(m_mutex);
    std::vector<size_t> sizes;
    for (const FrameRecord& f : m_frames)
        if (f.kind == kind && f.accepted) sizes.push_back(f.payload);
    return sizes;
}

std::vector<uint8_t> InstrumentModel::Memory() const
{
    std::lock_guard lock(m_mutex);
    return m_flash;
}

std::vector<uint8_t> InstrumentModel::ProgrammedImage() const
{
    std::lock_guard lock(m_mutex);
    // The high water never exceeds the flash size, because ProgramFlash rejects writes past the
    // end.
    return {m_flash.begin(), m_flash.begin() + ptrdiff_t(m_highWater)};
}

void InstrumentModel::SetMemory(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    // An address past the flash is ignored, a tail that doesn't fit is clipped, and the high water
    // is not changed.
    if (address >= m_flash.size()) return;
    const size_t n = std::min(bytes.size(), m_flash.size() - address);
    std::copy_n(bytes.begin(), n, m_flash.begin() + address);
}

std::vector<uint8_t> InstrumentModel::Loaded(std::string_view stage) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [name, bytes] : m_loaded)
        if (name == stage) return bytes;
    return {};
}

std::vector<ClockSetting> InstrumentModel::Clocks() const
{
    std::lock_guard lock(m_mutex);
    return m_clocks;
}

std::vector<std::pair<uint64_t, bool>> InstrumentModel::RtsChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_rts;
}

uint64_t InstrumentModel::BytesLostToLineMismatch() const
{
    std::lock_guard lock(m_mutex);
    return m_lost;
}

bool InstrumentModel::RunComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

FaultSwitches InstrumentModel::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_options.faults;
}

void InstrumentModel::SetFaults(const FaultSwitches& faults)
{
    std::lock_guard lock(m_mutex);
    m_options.faults = faults;
}

}  // namespace velox::sim
