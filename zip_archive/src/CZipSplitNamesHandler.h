#pragma once

#include <QString>

// Names the volume files of a split archive.
class CZipSplitNamesHandler
{
public:
    // Flags of volumeName.
    static constexpr int LastVolume = 0x01;
    static constexpr int ExistingArchive = 0x02;

    virtual ~CZipSplitNamesHandler() = default;

    // Called once with the archive's path before any name is asked for.
    virtual void initialize(const QString &archivePath);
    // The path of volume number (counted from 1).
    virtual QString volumeName(const QString &archivePath, quint32 number, int flags) const = 0;
    // The volume number that a path names, or 0.
    virtual quint32 volumeNumber(const QString &path) const;
};
