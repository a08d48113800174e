/*
 * Finds where the program and its configuration live: the running executable's folder, the program
 * folder above a build's Debug folder, the fixed configuration file and fallback folder (each with
 * an environment override), the working directory and the login name. It also turns configured
 * names that may use '\' into paths. The functions share no state, and failures come back as an
 * empty string or false.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velox {

namespace {

constexpr const char* kFixedConfigFile = "/etc/PV_ConfigDir/VELOXload/VELOXload.Ini";
constexpr const char* kFallbackProgramFolder = "/opt/Palvermetrik/Veloxload";
constexpr const char* kDebugFolder = "Debug";

// A variable that is unset and one that is set but empty both give the fallback.
std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// The folder part of a path: everything before the last '/', "/" for a
// name in the root, empty when there is no '/' at all.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string ExecutableFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink does not end the text with a NUL, so the length n is used. A result that fills the
    // spare-byte buffer may be cut short, so it counts as a failure, as do n == 0 and an error.
    if (n <= 0 || size_t(n) >= buffer.size() - 1) return {};
    return ParentOf(std::string(buffer.data(), size_t(n)));
}

std::string ProgramFolderFrom(const std::string& executableFolder)
{
    const std::string folder = WithoutTrailingSlashes(executableFolder);
    const size_t slash = folder.rfind('/');
    // Example: "/opt/app/Debug/" loses its trailing slash and its last part is "Debug", so it
    // gives "/opt/app"; "/Debug" gives "/"; "/opt/app" comes back unchanged. The comparison is
    // case-sensitive.
    if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, kDebugFolder) != 0)
        return folder;
    // A build's "Debug" folder stands for the program folder above it.
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

std::string FixedConfigFile() { return FromEnvironment("VELOXLOAD_FIXED_CONFIG", kFixedConfigFile); }

std::string FallbackProgramFolder() { return FromEnvironment("VELOXLOAD_FALLBACK_DIR", kFallbackProgramFolder); }

std::string CurrentDirectory()
{
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return {};
    return buffer.data();
}

std::string LoginUserName()
{
    // The password database is asked first; LOGNAME is read only when it has no entry or an empty
    // name.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    const char* logname = std::getenv("LOGNAME");
    return logname ? std::string(logname) : std::string();
}

bool CanOpenForReading(const std::string& path)
{
    if (path.empty()) return false;
    // O_NONBLOCK keeps the open of a device or FIFO from waiting; any descriptor that was opened
    // is closed before returning.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // A folder opens on Linux but holds nothing to read.
    struct stat st {};
    const bool readable = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return readable;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Only the name's separators are turned; the folder is used as given. Example: "/opt/app" and
    // "cfg\a.ini" give "/opt/app/cfg/a.ini", and an empty folder gives the name alone.
    const std::string tail = NormalizeSeparators(name);
    if (folder.empty()) return tail;
    if (folder.back() == '/') return folder + tail;
    return folder + "/" + tail;
}

std::string NormalizeSeparators(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace velox
