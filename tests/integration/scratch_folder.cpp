/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and removes
 * it with all its contents on destruction. Write, WriteIni and Read address files inside it by
 * name.
 */
#include "integration/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velox::itest {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velox-itest-XXXXXX").string();
    // If mkdtemp fails, m_path stays empty, so the destructor removes nothing.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

void ScratchFolder::Write(const std::string& name, const std::string& content) const
{
    std::ofstream(File(name), std::ios::binary) << content;
}

void ScratchFolder::WriteIni(std::initializer_list<std::string> lines) const
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Write("VELOXload.Ini", text);
}

std::string ScratchFolder::Read(const std::string& name) const
{
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace velox::itest
