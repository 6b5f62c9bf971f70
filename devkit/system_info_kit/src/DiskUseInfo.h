#pragma once

#include <QMetaType>
#include <QString>

// One disk sample for a file or folder path.
class DiskUseInfo
{
public:
    // The null sample.
    DiskUseInfo() = default;
    DiskUseInfo(const QString &path, qint64 totalDiskSpaceInBytes, qint64 freeDiskSpaceInBytes,
        qint64 usedDiskSpaceInBytes);

    bool isNull() const { return m_isNull; }
    QString path() const { return m_path; }
    // Size of the volume that holds the path; -1 when the volume could not be queried.
    qint64 totalDiskSpaceInBytes() const { return m_totalDiskSpaceInBytes; }
    // Free space on that volume; -1 when the volume could not be queried.
    qint64 freeDiskSpaceInBytes() const { return m_freeDiskSpaceInBytes; }
    // Size of the file, or the total size of the files under the folder.
    qint64 usedDiskSpaceInBytes() const { return m_usedDiskSpaceInBytes; }

private:
    bool m_isNull = true;
    QString m_path;
    qint64 m_totalDiskSpaceInBytes = 0;
    qint64 m_freeDiskSpaceInBytes = 0;
    qint64 m_usedDiskSpaceInBytes = 0;
};

Q_DECLARE_METATYPE(DiskUseInfo)
