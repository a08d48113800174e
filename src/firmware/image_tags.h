#pragma once
// Identification tags inside firmware images and helper files, and the check
// that tells whether an image was built for a device type. Pure functions on
// byte ranges: no dialog, no files, no trace.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velox {

// A tag text and the width of the field that receives its value, the
// terminating zero included (so a value keeps at most width - 1 bytes).
struct TagField {
    std::string_view tag;
    size_t width;
};

inline constexpr TagField kTagDeviceKennung{"_PV_DeviceKennung:", 40};
inline constexpr TagField kTagFamily{"_PV_Family:", 40};
inline constexpr TagField kTagRev{"_PV_Rev:", 8};
inline constexpr TagField kTagBuild{"_PV_BUILD:", 80};
inline constexpr TagField kTagVersion{"_PV_Version:", 80};
inline constexpr TagField kTagName{"_PV_Name:", 80};

// A tag only counts when more than this many bytes of the data follow it.
inline constexpr size_t kTagMinBytesBehind = 5;

// The family whose revision tag is appended to it ("7280" + "PLUS").
inline constexpr std::string_view kRevisionFamily = "7280";

// A name of exactly this many characters is shown with a trailing "~".
inline constexpr size_t kNameMarkLength = 25;

// Finds the first occurrence of the tag inside data and copies its value
// (the bytes behind the tag up to the first zero byte) into out. The copy
// never leaves data: a value without a zero byte ends at the end of the data,
// and a value longer than width - 1 bytes is cut there. Returns the number of
// bytes copied; 0 (and out empty) when the tag is absent, has five or fewer
// bytes behind it, or its value is empty.
size_t FindTag(std::string& out, size_t width, std::span<const uint8_t> data, std::string_view tag);

// What an image says about itself, as raw (code page 1252) bytes.
struct ImageIdentity {
    std::optional<std::string> identifier;  // "_PV_DeviceKennung:"
    std::optional<std::string> family;      // "_PV_Family:", with the revision appended for "7280"
};

// Which value of the image a device type is checked against.
enum class CheckedValue : uint8_t { Identifier, Family };

// One row of the device check table.
struct DeviceCheckRow {
    uint32_t deviceCode;
    CheckedValue compared;
    std::string_view expected;
    // When not empty: an image whose compared value differs still matches
    // when its device identifier equals this text.
    std::string_view identifierFallback;
};

// Outcome of checking an image against a device type.
struct DeviceCheckOutcome {
    bool checked = false;       // false: the type has no tag check and accepts any image
    bool matches = true;
    std::string_view expected;  // the text compared last (for the trace)
};

// The device check table (rows for the types that are checked).
std::span<const DeviceCheckRow> DeviceCheckTable();
const DeviceCheckRow* FindDeviceCheck(uint32_t deviceCode);
DeviceCheckOutcome CheckDeviceTags(uint32_t deviceCode, const ImageIdentity& identity);

// The text shown as device name: for the two-board types family and identifier,
// for the ARM types the identifier, otherwise the name (all UTF-8).
std::string DeviceNameDisplay(uint32_t deviceCode, const std::optional<std::string>& identifier,
                              const std::optional<std::string>& family, const std::string& name);

// Byte offset of the character with the given index in a UTF-8 text (the
// text's size when it has fewer characters).
size_t Utf8Offset(std::string_view text, size_t charIndex);
size_t Utf8Length(std::string_view text);

// The path text of the file field: a blank behind the 53rd character of a longer path.
std::string WrapChosenPath(const std::string& path);
// The file field for a configured default file: "~ " inserted behind the last
// '/' among characters 39..50 (or at character 48) when the folder is long.
std::string WrapDefaultFileText(const std::string& directory, const std::string& name);

}  // namespace velox
