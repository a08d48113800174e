#pragma once
// A file opened for reading, the way the data slots are filled: open, ask
// for its size, read it whole. Only regular files count as files, so a
// folder, a pipe or a device never blocks or feeds a slot.
#include <cstddef>
#include <cstdint>
#include <string>

namespace velox {

class InputFile {
public:
    enum class Status { Ok, Failed, NotRegular };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 0 when open, otherwise the error number of the failure.
    int Open(const std::string& path);
    // The file's status: its size when it is a regular file.
    Status Stat(uint64_t& size);
    // Reads up to count bytes; returns how many arrived (fewer on an error or early end).
    size_t Read(uint8_t* destination, size_t count);
    void Close();

private:
    int m_fd = -1;
};

}  // namespace velox
