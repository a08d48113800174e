#include "platform/paths.h"

namespace velox {

std::string ExecutableFolder() { return {}; }
std::string ProgramFolderFrom(const std::string& f) { return f; }
std::string FixedConfigFile() { return "/etc/PV_ConfigDir/VELOXload/VELOXload.Ini"; }
std::string FallbackProgramFolder() { return "/opt/Palvermetrik/Veloxload"; }
std::string CurrentDirectory() { return {}; }
std::string LoginUserName() { return {}; }
bool CanOpenForReading(const std::string&) { return false; }
std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }
std::string NormalizeSeparators(std::string path) { return path; }

}  // namespace velox
