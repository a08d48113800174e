#pragma once
// Reads one value from an INI file with the rules of the Windows profile call
// the configuration was written for: sections and keys match without regard
// to case, the first occurrence wins, the value is trimmed and loses one pair
// of surrounding quotes, it is cut to the buffer size less one, and the
// default is returned when the file, the section or the key is absent.
// CRLF line ends, a UTF-8 byte-order mark and junk lines are tolerated.
#include <cstddef>
#include <string>

namespace velox {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize,
                                    const std::string& fileName);

// Same rules, on text already in memory (the file's bytes).
std::string ProfileStringFromText(const std::string& text, const std::string& section,
                                  const std::string& key, const std::string& defaultValue,
                                  size_t bufferSize);

}  // namespace velox
