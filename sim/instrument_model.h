#pragma once
// An instrument model: a peer that reads the bytes the program writes and
// answers as the instrument would, after the time the bytes need on the line
// and the time the instrument needs for its own work (erase, write, restart).
//
// The model is purely reactive and time-stamped: bytes come in with the time
// they were put on the line, replies go out as bytes with the time their last
// bit arrives. Whoever drives it (SimSerialPort on any clock, veloxsim on a
// pseudo-terminal) only moves time forward with AdvanceTo and takes the bytes
// that are due, so a run is the same on the virtual clock and in real time.
//
// Every frame is judged (checksums, counters, lengths, order). A wrong one is
// recorded as a protocol error and not answered. What the host did is kept
// for tests: the frames by kind, the programmed memory, the clock settings.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velox::sim {

inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// How the host's port is set while a byte travels.
struct LineSettings {
    uint32_t baud = 9600;
    uint8_t parity = 0;  // 0 none, 2 even (the codes SerialPort::Configure takes)
    bool operator==(const LineSettings&) const = default;
};

// Start bit, eight data bits, the parity bit when there is one, one stop bit.
uint32_t BitsPerByte(const LineSettings& line);
// Microseconds from the first bit of a burst to the last bit of its count-th byte.
uint64_t WireTimeUs(const LineSettings& line, uint64_t count);
std::string DescribeLine(const LineSettings& line);  // "57600 baud, no parity"

// Where a fault strikes: the n-th frame (counted from 1) of the given kind,
// or of all counted frames when kind is empty. frame 0 switches it off.
struct FaultPoint {
    uint32_t frame = 0;
    std::string kind{};
    bool Armed() const { return frame != 0; }
};

struct FaultSwitches {
    bool silent = false;                    // a dead instrument: nothing is heard, nothing answered
    std::optional<uint8_t> wrongFirstByte;  // answered to the wake-up instead of the CPU identifier
    FaultPoint nakAt;                       // the frame is refused with NAK and not taken
    FaultPoint wrongReplyAt;                // the frame is taken, the reply's first byte is replaced
    uint8_t wrongReplyByte = 0x3F;
    FaultPoint lateReplyAt;                 // every reply to the frame comes this much later
    uint64_t lateReplyUs = 0;
    FaultPoint noiseAt;                     // these bytes go out before the reply
    std::vector<uint8_t> noise{0xFF, 0x00, 0xF0};
    FaultPoint cutAfter;                    // after this frame (and its replies) the line is dead
};

// One frame as the model received and judged it.
struct FrameRecord {
    std::string kind;            // "wakeup", "data", "program", "reset", "clock", ...
    std::vector<uint8_t> bytes;  // the frame as it came over the line
    uint64_t endUs = 0;          // arrival of its last byte
    bool accepted = false;       // judged correct and acted on
    uint32_t counter = 0;        // the counter or sector a frame carries
    uint32_t address = 0;        // the memory position the frame writes or reads
    size_t payload = 0;          // data bytes the frame carries
    std::vector<uint8_t> reply;  // every byte answered to it, faults included
};

struct ClockSetting {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const ClockSetting&) const = default;
};

// Choices a test or veloxsim makes; unset values take the type's defaults.
struct ModelOptions {
    std::optional<uint8_t> cpuId;        // the loader's identifier byte
    uint32_t serialNumber = 0x12345678;  // what the OL9380 SUB board reports
    std::optional<uint32_t> loaderBaud;  // rate of the loader (0: takes the wake-up byte's rate)
    std::optional<uint32_t> normalBaud;  // rate after the restart
    std::optional<uint32_t> eraseMs;
    std::optional<uint32_t> writeMs;     // one program block or sector
    std::optional<uint32_t> restartMs;
    std::vector<uint8_t> memory;         // flash content from address 0; the rest is erased
    FaultSwitches faults;
};

class InstrumentModel {
public:
    virtual ~InstrumentModel();
    InstrumentModel(const InstrumentModel&) = delete;
    InstrumentModel& operator=(const InstrumentModel&) = delete;

    const std::string& TypeName() const { return m_typeName; }

    // ---- the line: used by SimSerialPort and veloxsim --------------------
    // Bytes the host put on the line at sentUs (they queue behind bytes still
    // on the line); each arrives one byte time after the one before.
    void Receive(const uint8_t* data, size_t n, uint64_t sentUs, const LineSettings& line);
    // Lets time pass: frames that end by silence are judged.
    void AdvanceTo(uint64_t nowUs);
    // The earliest time something will happen (a reply byte, a frame judged).
    std::optional<uint64_t> NextEventUs();
    // Appends the reply bytes whose last bit has arrived by nowUs. A byte the
    // instrument sent at another rate than the host's port is set to is lost.
    size_t TakeOutput(uint64_t nowUs, const LineSettings& hostLine, std::vector<uint8_t>& out);
    // A port was (re)opened at nowUs: replies that arrived while it was closed are gone.
    void PortOpened(uint64_t nowUs);
    void NoteRts(bool on, uint64_t nowUs);

    // ---- for tests -------------------------------------------------------
    std::vector<std::string> ProtocolErrors() const;
    std::vector<FrameRecord> Frames() const;
    std::vector<FrameRecord> FramesOf(std::string_view kind) const;
    // The frames from the given index on (for a running report).
    std::vector<FrameRecord> FramesSince(size_t first) const;
    size_t CountOf(std::string_view kind) const;
    // Payload sizes of the accepted frames of a kind, in order (data frame sizes).
    std::vector<size_t> PayloadSizes(std::string_view kind) const;
    std::vector<uint8_t> Memory() const;           // the whole flash
    std::vector<uint8_t> ProgrammedImage() const;  // flash from 0 up to the highest programmed byte
    void SetMemory(uint32_t address, const std::vector<uint8_t>& bytes);  // preset flash content
    // What a loader stage received: "preloader", "boot-header", "boot", "monitor".
    std::vector<uint8_t> Loaded(std::string_view stage) const;
    std::vector<ClockSetting> Clocks() const;
    std::vector<std::pair<uint64_t, bool>> RtsChanges() const;
    uint64_t BytesLostToLineMismatch() const;  // replies the host could not read at its rate
    // The run the instrument serves has ended (clock set, or the last block read).
    bool RunComplete() const;
    FaultSwitches Faults() const;
    void SetFaults(const FaultSwitches& faults);

protected:
    // What a byte that starts a frame says about the frame.
    struct FrameShape {
        std::string kind;  // empty: the byte starts no frame in this state (a protocol error)
        size_t length = 0;  // the whole frame's length when the first byte tells it
        // For frames whose header gives the length: the length once enough bytes are in (0: not yet).
        std::function<size_t(const std::vector<uint8_t>&)> lengthFromHeader{};
        size_t maxLength = 0;  // with length 0 and no header: the frame ends at this size or by silence
        bool counted = true;   // counts toward frame numbers of fault points
    };

    InstrumentModel(std::string typeName, const ModelOptions& options, uint32_t flashBytes);

    // A model says what a first byte begins, and judges a whole frame.
    virtual FrameShape BeginFrame(uint8_t first, uint64_t atUs) = 0;
    virtual void JudgeFrame(FrameRecord& frame) = 0;
    // Whether the instrument hears a byte sent with these settings; the default
    // compares with the instrument's own line (Line()).
    virtual bool Hears(const LineSettings& host, uint64_t atUs);

    // ---- helpers for JudgeFrame (the model's lock is held) ---------------
    void Error(std::string text);
    // Queues a reply to the frame being judged, delayUs after the frame was
    // taken (its last byte, or the silence that ended it); faults apply.
    void Reply(std::vector<uint8_t> bytes, uint64_t delayUs = 0);
    // The instrument does not listen for this long after the frame was taken
    // (erase, write, restart); bytes that come meanwhile are protocol errors.
    void BusyFor(uint64_t us, std::string what);
    void SetLine(const LineSettings& line) { m_line = line; }
    const LineSettings& Line() const { return m_line; }
    void SetComplete() { m_complete = true; }
    // Flash: programming can only clear bits, as on the part itself.
    void EraseFlash();
    bool ProgramFlash(uint32_t address, const uint8_t* data, size_t n);  // false: outside or not erased
    // Keeps what a loader stage received, at its offset in that stage's memory.
    void StoreLoaded(std::string_view stage, size_t offset, const uint8_t* data, size_t n);
    size_t LoadedSize(std::string_view stage) const;
    void AddClock(const ClockSetting& setting) { m_clocks.push_back(setting); }
    uint32_t FlashSize() const { return uint32_t(m_flash.size()); }
    const std::vector<uint8_t>& Flash() const { return m_flash; }
    const ModelOptions& Options() const { return m_options; }
    uint8_t CpuIdentifierToSend(uint8_t real) const;

private:
    struct OutByte {
        uint8_t value;
        uint64_t dueUs;
        LineSettings line;
    };
    void Feed(uint8_t byte, uint64_t atUs, const LineSettings& line);
    void FireIdle(uint64_t nowUs);
    void FinishFrame(uint64_t endUs);
    bool FaultHits(const FaultPoint& point) const;
    void Schedule(const std::vector<uint8_t>& bytes, uint64_t atUs);

    mutable std::mutex m_mutex;
    std::string m_typeName;
    ModelOptions m_options;
    LineSettings m_line;

    // Host to instrument.
    uint64_t m_rxLineFreeUs = 0;
    uint64_t m_lastByteUs = 0;
    std::vector<uint8_t> m_frame;
    FrameShape m_shape;
    bool m_inFrame = false;
    bool m_skipping = false;  // after an unexpected byte: ignore until the line falls silent
    bool m_wrongRateNoted = false;
    uint64_t m_busyUntilUs = 0;
    std::string m_busyWhat;
    bool m_cut = false;

    // Instrument to host.
    std::deque<OutByte> m_out;  // in due order
    uint64_t m_txLineFreeUs = 0;
    uint64_t m_lost = 0;

    // The frame being judged and its fault switches.
    FrameRecord* m_judging = nullptr;
    uint64_t m_judgeUs = 0;
    std::vector<std::pair<std::string, uint32_t>> m_kindCounts;
    bool m_firstReplyDone = false;
    uint32_t m_countedFrames = 0;

    std::vector<FrameRecord> m_frames;
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_flash;
    size_t m_highWater = 0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_loaded;
    std::vector<ClockSetting> m_clocks;
    std::vector<std::pair<uint64_t, bool>> m_rts;
    bool m_complete = false;
};

// The type names a model exists for: "OL7270", "OL9380_SUB", "DA6140", "OP6120", "OP1730".
std::vector<std::string> ModelNames();
// A model of the named type; nullptr for an unknown name.
std::shared_ptr<InstrumentModel> MakeModel(const std::string& name, const ModelOptions& options = {});

}  // namespace velox::sim
