#pragma once
// A temporary working folder for one run of the programs, removed afterwards.
#include <initializer_list>
#include <string>

namespace velox::itest {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::string& content) const;
    // VELOXload.Ini from its lines.
    void WriteIni(std::initializer_list<std::string> lines) const;
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

}  // namespace velox::itest
