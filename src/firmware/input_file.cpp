/*
 * Wraps a single POSIX file descriptor. Open closes any earlier one, Stat accepts only regular
 * files, Read loops until the requested count arrives, and Close or the destructor releases the
 * descriptor.
 */
#include "firmware/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velox {

InputFile::~InputFile() { Close(); }

int InputFile::Open(const std::string& path)
{
    Close();
    // Non-blocking so that opening a pipe never waits for a writer.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return m_fd < 0 ? errno : 0;
}

InputFile::Status InputFile::Stat(uint64_t& size)
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return Status::Failed;
    if (!S_ISREG(st.st_mode)) return Status::NotRegular;
    size = uint64_t(st.st_size);
    return Status::Ok;
}

size_t InputFile::Read(uint8_t* destination, size_t count)
{
    size_t done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t n = ::read(m_fd, destination + done, count - done);
        // An interrupted read is retried. Any other error, or the end of the file, stops the loop
        // with the bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

void InputFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace velox
