#pragma once
// A file descriptor with one owner, closed when the owner lets it go.

#include <QByteArray>

#include <cerrno>
#include <optional>
#include <utility>

#include <unistd.h>

namespace platform {

class FileDescriptor {
public:
    FileDescriptor() = default;
    /// Takes `fd` over; a negative one stands for none.
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    /// The descriptor, or -1 for none.
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Closes the descriptor held, if any, and takes `fd` over instead.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    /// Gives the descriptor up, to whoever closes it now; -1 for none.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

/// The path under /proc that reaches the very file open at `fd` (whatever
/// became of its name), for calls that take a path alone.
inline QByteArray ProcPathOf(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

/// Reads up to `size` bytes from `fd`, fewer where the file ends first.
/// Nothing, with errno telling why, when a read fails: a read that failed
/// part way gives no part of the contents.
inline std::optional<QByteArray> ReadUpTo(int fd, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            bytes.clear();
            errno = error;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

}  // namespace platform
