#include "platform/ini_reader.h"

#include <fstream>
#include <string_view>

namespace velox {

namespace {

// A configuration file is a few kilobytes; anything past this is not one
// (a device node, a wrong path) and is not read further.
constexpr size_t kMaxProfileBytes = 1u << 20;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The next line of the text, without its line end; advances pos past it.
std::string_view NextLine(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    pos = end < text.size() ? end + 1 : end;
    return text.substr(start, end - start);
}

// A section header "[name]": the name between '[' and the last ']'.
bool SectionName(std::string_view line, std::string_view& name)
{
    if (line.empty() || line.front() != '[') return false;
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// The value as the profile call hands it out: one pair of matching quotes
// removed, cut at an embedded NUL (the value was a C string).
std::string_view CleanValue(std::string_view value)
{
    value = value.substr(0, value.find('\0'));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool FindValue(std::string_view text, std::string_view section, std::string_view key, std::string_view& value)
{
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = Trim(NextLine(text, pos));
        std::string_view name;
        if (SectionName(line, name)) {
            // Only the first section of a name is searched, as on Windows.
            if (inSection) return false;
            inSection = SameName(name, section);
            continue;
        }
        if (!inSection) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;  // junk line
        if (!SameName(Trim(line.substr(0, eq)), key)) continue;
        value = Trim(line.substr(eq + 1));
        return true;
    }
    return false;
}

std::string Cut(std::string_view value, size_t bufferSize)
{
    if (bufferSize == 0) return {};
    if (value.size() > bufferSize - 1) value = value.substr(0, bufferSize - 1);
    return std::string(value);
}

// The file's bytes, at most kMaxProfileBytes; empty when it cannot be read.
std::string ReadProfileText(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string text;
    char chunk[16384];
    while (in && text.size() < kMaxProfileBytes) {
        in.read(chunk, std::streamsize(sizeof chunk));
        text.append(chunk, size_t(in.gcount()));
    }
    if (text.size() > kMaxProfileBytes) text.resize(kMaxProfileBytes);
    return text;
}

}  // namespace

std::string ProfileStringFromText(const std::string& text, const std::string& section, const std::string& key,
                                  const std::string& defaultValue, size_t bufferSize)
{
    std::string_view value;
    // Trailing blanks of the default are dropped, as the profile call does.
    if (!FindValue(text, section, key, value)) {
        std::string_view def = defaultValue;
        while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
        return Cut(def, bufferSize);
    }
    return Cut(CleanValue(value), bufferSize);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize,
                                    const std::string& fileName)
{
    return ProfileStringFromText(ReadProfileText(fileName), section, key, defaultValue, bufferSize);
}

}  // namespace velox
