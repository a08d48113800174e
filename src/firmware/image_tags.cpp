/*
 * Reads identification tags out of image bytes and decides, through a fixed table keyed by device
 * code, whether an image matches a device type. FindTag yields the raw values that fill an
 * ImageIdentity. CheckDeviceTags looks up the row for a code and compares the chosen value,
 * falling back to the identifier where the row names one. The rest only shapes display text:
 * DeviceNameDisplay picks the shown device name, and the two wrap functions insert break markers
 * into path texts, counting characters with Utf8Offset and Utf8Length.
 */
#include "firmware/image_tags.h"

#include <algorithm>

#include "dialog/upload_dlg.h"
#include "platform/text_encoding.h"

namespace velox {

size_t FindTag(std::string& out, size_t width, std::span<const uint8_t> data, std::string_view tag)
{
    out.clear();
    // With a width below 2 there is no room for a value next to the terminating zero, so nothing
    // is copied.
    if (tag.empty() || width < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const size_t found = bytes.find(tag);
    if (found == std::string_view::npos) return 0;
    const size_t valueStart = found + tag.size();
    // The tag was found whole, so valueStart never exceeds the size and the subtraction cannot
    // wrap. With 10 bytes of data and the tag ending at byte 5, exactly 5 bytes follow, and the
    // tag is ignored.
    if (bytes.size() - valueStart <= kTagMinBytesBehind) return 0;

    // The value ends at its zero byte, at the end of the data, or at the
    // field width, whichever comes first.
    const std::string_view rest = bytes.substr(valueStart);
    size_t length = rest.find('\0');
    if (length == std::string_view::npos) length = rest.size();
    // With width 8, as for the revision tag, a value "ABCDEFGHIJ" keeps 7 bytes: "ABCDEFG".
    length = std::min(length, width - 1);
    out.assign(rest.substr(0, length));
    return length;
}

namespace {

// FindDeviceCheck scans these rows in order, so only the first row for a device code is ever used.
constexpr DeviceCheckRow kDeviceChecks[] = {
    {.deviceCode = DEV_OL7270, .compared = CheckedValue::Identifier, .expected = "OL7270", .identifierFallback = ""},
    {.deviceCode = DEV_DA6140, .compared = CheckedValue::Identifier, .expected = "DA6140", .identifierFallback = ""},
    {.deviceCode = DEV_OL9380_SUB, .compared = CheckedValue::Family, .expected = "9380 SUB", .identifierFallback = ""},
    {.deviceCode = DEV_OL9380_DIG, .compared = CheckedValue::Family, .expected = "9380 MAIN", .identifierFallback = ""},
    {.deviceCode = DEV_DE7280, .compared = CheckedValue::Family, .expected = "7280", .identifierFallback = "DE7280"},
    {.deviceCode = DEV_ZO615R, .compared = CheckedValue::Family, .expected = "OH6150", .identifierFallback = ""},
    {.deviceCode = DEV_RO613Z, .compared = CheckedValue::Identifier, .expected = "RO613Z", .identifierFallback = ""},
    {.deviceCode = DEV_RE418, .compared = CheckedValue::Family, .expected = "OrbitRange", .identifierFallback = ""},
    // The family value carries the revision: "7280" + "PLUS".
    {.deviceCode = DEV_DA7280VARA, .compared = CheckedValue::Family, .expected = "7280PLUS", .identifierFallback = ""},
};

// A missing value compares as an empty text.
std::string_view ValueOf(const std::optional<std::string>& value)
{
    return value ? std::string_view(*value) : std::string_view();
}

}  // namespace

std::span<const DeviceCheckRow> DeviceCheckTable() { return kDeviceChecks; }

const DeviceCheckRow* FindDeviceCheck(uint32_t deviceCode)
{
    for (const DeviceCheckRow& row : kDeviceChecks)
        if (row.deviceCode == deviceCode) return &row;
    return nullptr;
}

// A code without a row gets the default outcome (checked false, matches true), so such a type
// accepts any image.
DeviceCheckOutcome CheckDeviceTags(uint32_t deviceCode, const ImageIdentity& identity)
{
    const DeviceCheckRow* row = FindDeviceCheck(deviceCode);
    if (!row) return {};
    const std::string_view compared =
        ValueOf(row->compared == CheckedValue::Identifier ? identity.identifier : identity.family);
    if (compared == row->expected) return {true, true, row->expected};
    // With no fallback, a mismatch is final and reports the expected text.
    if (row->identifierFallback.empty()) return {true, false, row->expected};
    // A different family still matches through the device identifier.
    const bool byIdentifier = identity.identifier && *identity.identifier == row->identifierFallback;
    // Here expected carries the fallback text, since it was compared last. A DEV_DE7280 image with
    // family "7290" and identifier "DE7280" matches and reports "DE7280".
    return {true, byIdentifier, row->identifierFallback};
}

// Without an identifier, every code shows the plain name. The length limits count the raw code
// page 1252 bytes before conversion: an identifier of 20 or more bytes for DEV_OL9380_SUB, or 25
// or more for DEV_OL9380_DIG, falls back to the name. A missing family yields ": " plus the
// identifier.
std::string DeviceNameDisplay(uint32_t deviceCode, const std::optional<std::string>& identifier,
                              const std::optional<std::string>& family, const std::string& name)
{
    if (!identifier) return name;
    const std::string id = Cp1252ToUtf8(*identifier);
    const std::string fam = Cp1252ToUtf8(ValueOf(family));
    switch (deviceCode) {
    case DEV_OL9380_SUB:
        if (identifier->size() < 20) return fam + ": " + id;
        break;
    case DEV_OL9380_DIG:
        if (identifier->size() < 25) return fam + ": " + id;
        break;
    case DEV_DE7280:
    case DEV_DA7280VARA:
        return id;
    default:
        break;
    }
    return name;
}

// Counts only lead bytes, meaning any byte not of the form 10xxxxxx. For "aéb" (bytes 61 C3 A9
// 62), index 2 returns 3, and index 3 returns the size, 4.
size_t Utf8Offset(std::string_view text, size_t charIndex)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (uint8_t(text[i]) & 0xC0) == 0x80;
        if (continuation) continue;
        if (chars == charIndex) return i;
        ++chars;
    }
    return text.size();
}

// Each byte that is not a continuation counts as one character, so a stray byte in malformed text
// still counts once.
size_t Utf8Length(std::string_view text)
{
    return size_t(std::count_if(text.begin(), text.end(),
                                [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

namespace {

constexpr size_t kPathWrapAfter = 53;         // chosen file: blank behind this many characters
constexpr size_t kLongDirectory = 49;          // default file: folder texts this long get "~ "
constexpr size_t kWrapSearchFirst = 39;        // ... behind the last '/' among these characters
constexpr size_t kWrapSearchLast = 50;
constexpr size_t kWrapFallback = 48;           // ... or at this character

}  // namespace

std::string WrapChosenPath(const std::string& path)
{
    // A path of exactly 53 characters stays as it is. A longer one gets the blank before its 54th
    // character.
    if (Utf8Length(path) <= kPathWrapAfter) return path;
    std::string text = path;
    text.insert(Utf8Offset(text, kPathWrapAfter), " ");
    return text;
}

std::string WrapDefaultFileText(const std::string& directory, const std::string& name)
{
    std::string text = directory + name;
    // Only the folder's length decides; a long file name never triggers the marker.
    if (Utf8Length(directory) < kLongDirectory) return text;
    size_t insertAt = Utf8Offset(text, kWrapFallback);
    // Visits character indexes 50 down to 39, so the '/' latest in that range wins and the marker
    // goes right behind it. A '/' at index 44 and none in 45..50 puts "~ " at index 45. Without
    // any '/' there, the marker lands at index 48.
    for (size_t c = kWrapSearchLast + 1; c-- > kWrapSearchFirst;) {
        const size_t offset = Utf8Offset(text, c);
        // Utf8Offset returns the size for an index past the end, and this check keeps such an
        // index from being read.
        if (offset < text.size() && text[offset] == '/') {
            insertAt = offset + 1;
            break;
        }
    }
    text.insert(insertAt, "~ ");
    return text;
}

}  // namespace velox
