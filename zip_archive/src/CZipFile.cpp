/*
 * Reads and writes a disk file through POSIX descriptor calls. After open() the other calls work
 * on one descriptor and share its file position, so a seek decides where the next read or write
 * begins. Most failures pass through raiseError, which sets errno before the exception is built;
 * open() in its non-raising mode and setLength() return false instead. Calls interrupted by a
 * signal are repeated, except in close().
 */
#include "CZipFile.h"

#include "CZipException.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

CZipFile::~CZipFile()
{
    // An error is dropped here, since throwing from a destructor would end the program; call
    // close() to learn of it.
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

bool CZipFile::open(const QString &path, quint32 openFlags, ErrorMode errorMode)
{
    if (!isClosed())
        close();

    int flags = O_CLOEXEC;
    switch (openFlags & ModeAccessMask) {
    case ModeWrite:
        flags |= O_WRONLY;
        break;
    case ModeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    const bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    if (openFlags & ModeCreate)
        flags |= O_CREAT;
    // Truncation is the default for the writing modes: 0x1001 creates the file or empties it,
    // while 0x2002 opens it for reading and writing with its content kept.
    if (writes && !(openFlags & ModeNoTruncate))
        flags |= O_TRUNC;

    const QByteArray nativePath = QFile::encodeName(path);
    int descriptor = -1;
    do {
        descriptor = ::open(nativePath.constData(), flags, S_IRUSR | S_IWUSR);
    } while (descriptor == -1 && errno == EINTR);

    // Kept in a variable because the ::close below may overwrite errno.
    int error = descriptor == -1 ? errno : 0;
    if (descriptor != -1) {
        // A folder opens on POSIX, but it is no file to read an archive from.
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0)
            error = errno;
        else if (S_ISDIR(status.st_mode))
            error = EISDIR;
        if (error != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor == -1) {
        if (errorMode == ErrorMode::Raise) {
            errno = error;
            CZipException::raise(error, path);
        }
        errno = error;
        return false;
    }
    m_descriptor = descriptor;
    m_filePath = path;
    return true;
}

qint32 CZipFile::close()
{
    if (isClosed())
        return 0;
    // The path is still set at this point, so the exception can name the file.
    if (::close(m_descriptor) != 0 && errno != EINTR)
        raiseError();
    // After EINTR the descriptor is released on Linux all the same.
    m_descriptor = -1;
    m_filePath.clear();
    return 0;
}

void CZipFile::flush()
{
    if (::fsync(m_descriptor) != 0)
        raiseError();
}

quint64 CZipFile::position() const
{
    const off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
    if (position == -1)
        raiseError();
    return quint64(position);
}

quint64 CZipFile::seek(qint64 offset, int origin)
{
    int whence = SEEK_SET;
    switch (origin) {
    case Current:
        whence = SEEK_CUR;
        break;
    case End:
        whence = SEEK_END;
        break;
    default:
        break;
    }
    const off_t position = ::lseek(m_descriptor, off_t(offset), whence);
    if (position == -1)
        raiseError();
    return quint64(position);
}

quint64 CZipFile::length() const
{
    // The size is found by moving to the end, so the position is noted first and restored
    // afterwards, even when the move to the end fails.
    const off_t current = ::lseek(m_descriptor, 0, SEEK_CUR);
    if (current == -1)
        raiseError();
    const off_t end = ::lseek(m_descriptor, 0, SEEK_END);
    // The restoring seek may change errno, so the first error is saved for the later raise.
    const int endError = errno;
    if (::lseek(m_descriptor, current, SEEK_SET) == -1)
        raiseError();
    if (end == -1)
        raiseError(endError);
    return quint64(end);
}

bool CZipFile::setLength(quint64 length)
{
    // A length that off_t cannot hold would be altered by the cast below.
    if (length > quint64(std::numeric_limits<off_t>::max()))
        return false;
    int result = 0;
    do {
        result = ::ftruncate(m_descriptor, off_t(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

quint32 CZipFile::read(void *buffer, quint32 count)
{
    if (count == 0)
        return 0;
    errno = 0;
    quint32 total = 0;
    auto *bytes = static_cast<char *>(buffer);
    // The system may deliver fewer bytes than asked, so reading goes on behind the bytes already
    // received until count is reached or the file ends.
    while (total < count) {
        const ssize_t result = ::read(m_descriptor, bytes + total, count - total);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            raiseError();
        }
        if (result == 0)
            break; // the end of the file: a short read, no error
        total += quint32(result);
    }
    return total;
}

void CZipFile::write(const void *buffer, quint32 count)
{
    if (count == 0)
        return;
    quint32 total = 0;
    const auto *bytes = static_cast<const char *>(buffer);
    while (total < count) {
        // Cleared so that a zero result is not blamed on an old error: if errno is still 0 after
        // the call, EIO is raised.
        errno = 0;
        const ssize_t result = ::write(m_descriptor, bytes + total, count - total);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            raiseError();
        }
        if (result == 0)
            raiseError(errno != 0 ? errno : EIO);
        total += quint32(result);
    }
}

void CZipFile::raiseError() const
{
    raiseError(errno);
}

void CZipFile::raiseError(int error) const
{
    // The exception's constructor copies errno into m_systemError, so it must match the cause.
    errno = error;
    CZipException::raise(error, m_filePath);
}
