#pragma once
// Images and instruments speak code page 1252; the user interface speaks UTF-8.
#include <string>
#include <string_view>

namespace velox {

std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace velox
