/*
 * Answers the library's platform questions with POSIX calls, reporting failure by returning false.
 */
#include "impl/ZipPlatform.h"

#include <QFile>

#include "impl/ZipAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace zip_archive_impl {

bool ZipPlatform::isOnRemovableDrive(const QString &)
{
    return false;
}

bool ZipPlatform::freeSpace(const QString &path, quint64 *bytes)
{
    // On failure *bytes stays untouched. f_bavail counts the blocks open to ordinary users, in
    // units of f_frsize.
    struct statvfs status = {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *bytes = quint64(status.f_bavail) * quint64(status.f_frsize);
    return true;
}

bool ZipPlatform::setVolumeLabel(const QString &, const QString &)
{
    return true;
}

bool ZipPlatform::setFileTime(const QString &path, qint64 secondsSinceEpoch)
{
    // The access time comes first, then the modification time.
    const timespec times[2] = {{time_t(secondsSinceEpoch), 0}, {time_t(secondsSinceEpoch), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool ZipPlatform::setFileAttributes(const QString &path, quint32 dosAttributes)
{
    // The mask drops the file type bits: DosReadOnly gives 0x8124, of which 0444 remains.
    const quint32 mode = ZipAttributes::dosToUnixMode(dosAttributes) & 07777;
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace zip_archive_impl
