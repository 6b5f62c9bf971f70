#pragma once

#include "CZipSplitNamesHandler.h"

// Volumes numbered as extensions: name.001 to name.999, then name.1000 and on.
class CZipBinSplitNamesHandler : public CZipSplitNamesHandler
{
public:
    // For an existing archive the number replaces the path's extension; otherwise it is
    // appended after "." (name.zip gives name.zip.001).
    QString volumeName(const QString &archivePath, quint32 number, int flags) const override;
    // The path's extension read as a decimal number from 1 to 2^32 - 1 when it has at least
    // three characters; otherwise 0.
    quint32 volumeNumber(const QString &path) const override;
};
