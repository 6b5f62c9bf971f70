/*
 * Builds a non-null disk sample; the sizes are stored unchecked, so -1 for an unreadable volume
 * passes through.
 */
#include "DiskUseInfo.h"

DiskUseInfo::DiskUseInfo(const QString &path, qint64 totalDiskSpaceInBytes, qint64 freeDiskSpaceInBytes,
    qint64 usedDiskSpaceInBytes)
    : m_isNull(false)
    , m_path(path)
    , m_totalDiskSpaceInBytes(totalDiskSpaceInBytes)
    , m_freeDiskSpaceInBytes(freeDiskSpaceInBytes)
    , m_usedDiskSpaceInBytes(usedDiskSpaceInBytes)
{ }
