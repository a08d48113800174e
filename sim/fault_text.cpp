/*
 * Turns fault switch texts into FaultSwitches. ApplyFaultText splits a text into name, place and
 * value, checks the place with ParsePoint and the value with ParseNumber, ParseByte or
 * ParseByteList, and only then writes the switch. It returns nullopt on success or a reason on
 * failure. Every failing path returns before any field of faults is written.
 */
#include "sim/fault_text.h"

#include <charconv>
#include <vector>

namespace velox::sim {

std::optional<uint64_t> ParseNumber(std::string_view text)
{
    int base = 10;
    // The size check needs more than "0x", so a bare "0x" is read in decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars rejects signs and reports overflow, and the end check rejects trailing text. So
    // "0x1F" gives 31, "012" gives 12, and "12k" or "-1" give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

std::optional<uint8_t> ParseByte(std::string_view text)
{
    const std::optional<uint64_t> v = ParseNumber(text);
    if (!v || *v > 0xFF) return std::nullopt;
    return uint8_t(*v);
}

std::optional<std::vector<uint8_t>> ParseByteList(std::string_view text)
{
    std::vector<uint8_t> bytes;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        uint64_t v = 0;
        // Items are hex without a 0x prefix: "FF,00,F0" gives {0xFF, 0x00, 0xF0}. An empty item
        // such as the middle of "FF,,00" fails.
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v, 16);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size() || v > 0xFF) return std::nullopt;
        bytes.push_back(uint8_t(v));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// "[KIND:]N" into a fault point.
std::optional<FaultPoint> ParsePoint(std::string_view text)
{
    FaultPoint point;
    // Everything before the last colon is the kind, so "data:3" gives kind "data" and frame 3. The
    // kind is not checked against known frame kinds here.
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        point.kind = std::string(text.substr(0, colon));
        text.remove_prefix(colon + 1);
        if (point.kind.empty()) return std::nullopt;
    }
    const std::optional<uint64_t> n = ParseNumber(text);
    // Frames count from 1, so 0 is refused, as is anything past 32 bits.
    if (!n || *n == 0 || *n > UINT32_MAX) return std::nullopt;
    point.frame = uint32_t(*n);
    return point;
}

}  // namespace

std::optional<std::string> ApplyFaultText(const std::string& text, FaultSwitches& faults)
{
    const std::string bad = "fault \"" + text + "\" not understood";
    // Only the text before the first '=' is split at ':'. So "wrong-reply:data:3=0x41" gives the
    // name "wrong-reply", the place "data:3" and the value "0x41".
    const size_t eq = text.find('=');
    const std::string head = text.substr(0, eq);
    const std::optional<std::string> value =
        eq == std::string::npos ? std::nullopt : std::optional<std::string>(text.substr(eq + 1));
    const size_t colon = head.find(':');
    const std::string name = head.substr(0, colon);
    const std::string where = colon == std::string::npos ? "" : head.substr(colon + 1);

    // "silent" takes neither place nor value. "silent=1" falls through to ParsePoint("") and gets
    // the place error.
    if (name == "silent" && where.empty() && !value) {
        faults.silent = true;
        return std::nullopt;
    }
    if (name == "wrong-first-byte" && where.empty()) {
        const std::optional<uint8_t> b = value ? ParseByte(*value) : std::optional<uint8_t>(0x00);
        if (!b) return bad + ": the byte is 0 to 0xFF";
        faults.wrongFirstByte = *b;
        return std::nullopt;
    }
    // Every other name needs a valid place. An unknown name with a bad place gets the place
    // message; with a good one it reaches the final else.
    const std::optional<FaultPoint> point = ParsePoint(where);
    if (!point) return bad + ": expected " + name + ":[KIND:]N with N from 1";
    // A value given to nak or cut makes it fall to the final else.
    if (name == "nak" && !value) {
        faults.nakAt = *point;
    } else if (name == "cut" && !value) {
        faults.cutAfter = *point;
    } else if (name == "wrong-reply") {
        // Without a value, the byte already in faults is kept.
        const std::optional<uint8_t> b = value ? ParseByte(*value) : std::optional<uint8_t>(faults.wrongReplyByte);
        if (!b) return bad + ": the byte is 0 to 0xFF";
        faults.wrongReplyAt = *point;
        faults.wrongReplyByte = *b;
    } else if (name == "late" && value) {
        const std::optional<uint64_t> ms = ParseNumber(*value);
        // 3,600,000 ms is one hour. The delay is stored in microseconds, so "late:5=250" gives
        // 250000.
        if (!ms || *ms > 3'600'000) return bad + ": the delay is in milliseconds, at most an hour";
        faults.lateReplyAt = *point;
        faults.lateReplyUs = *ms * 1000;
    } else if (name == "noise") {
        // Without a value, the noise bytes already set are kept and only the place changes.
        if (value) {
            const std::optional<std::vector<uint8_t>> bytes = ParseByteList(*value);
            if (!bytes) return bad + ": noise is a list of hex bytes such as FF,00,F0";
            faults.noise = *bytes;
        }
        faults.noiseAt = *point;
    } else {
        return bad;
    }
    return std::nullopt;
}

}  // namespace velox::sim
