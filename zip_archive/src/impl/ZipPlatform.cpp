#include "impl/ZipPlatform.h"

#include <QFile>

#include <sys/statvfs.h>

namespace zip_archive_impl {

bool ZipPlatform::isOnRemovableDrive(const QString &)
{
    return false;
}

bool ZipPlatform::freeSpace(const QString &path, quint64 *bytes)
{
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

} // namespace zip_archive_impl
