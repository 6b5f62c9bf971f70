#pragma once

#include <QString>

namespace zip_archive_impl {

// The platform services of the ZIP library: drive kinds, free space and volume labels, and
// a file's time and attributes after extraction.
class ZipPlatform
{
public:
    // Whether the path lies on a removable drive. No path counts as removable here, so
    // every multi-volume archive is a split one.
    static bool isOnRemovableDrive(const QString &path);
    // Free bytes of the file system that holds the path; false when it cannot be asked.
    static bool freeSpace(const QString &path, quint64 *bytes);
    // Volume labels do not exist here: nothing is done and the call succeeds.
    static bool setVolumeLabel(const QString &path, const QString &label);
    // Sets the file's modification (and access) time, in seconds since 1970.
    static bool setFileTime(const QString &path, qint64 secondsSinceEpoch);
    // Sets the file's permissions from attributes in the library's (DOS) form: read-only
    // drops the write bits, hidden drops the read bits.
    static bool setFileAttributes(const QString &path, quint32 dosAttributes);
};

} // namespace zip_archive_impl
