#include "platform/ini_reader.h"

namespace velox {

std::string GetPrivateProfileString(const std::string&, const std::string&, const std::string& def, size_t,
                                    const std::string&)
{
    return def;
}
std::string ProfileStringFromText(const std::string&, const std::string&, const std::string&,
                                  const std::string& def, size_t)
{
    return def;
}

}  // namespace velox
