#include "platform/text_encoding.h"

namespace velox {

std::string Cp1252ToUtf8(std::string_view bytes) { return std::string(bytes); }

}  // namespace velox
