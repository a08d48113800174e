#pragma once
// Where the program and its configuration live on this platform.
#include <string>

namespace velox {

// Folder of the running executable (/proc/self/exe), without a trailing '/'.
std::string ExecutableFolder();
// The program folder: the executable's folder less a trailing "Debug" folder.
std::string ProgramFolderFrom(const std::string& executableFolder);
// The fixed configuration file (VELOXLOAD_FIXED_CONFIG overrides it).
std::string FixedConfigFile();
// Fallback installation folder (VELOXLOAD_FALLBACK_DIR overrides it).
std::string FallbackProgramFolder();
// Current working directory, empty when it cannot be read.
std::string CurrentDirectory();
// Login name of the user who runs the program, empty when none can be found.
std::string LoginUserName();
// True when the file exists and can be opened for reading.
bool CanOpenForReading(const std::string& path);
// Joins a folder and a name with one '/'; configured names may use '\'.
std::string JoinPath(const std::string& folder, const std::string& name);
// Turns every '\' into '/'.
std::string NormalizeSeparators(std::string path);

}  // namespace velox
