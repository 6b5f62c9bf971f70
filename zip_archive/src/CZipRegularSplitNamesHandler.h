#pragma once

#include "CZipSplitNamesHandler.h"

// Volumes name.z01 to name.z99, then name.z100 and on; the last volume keeps the archive's
// own extension.
class CZipRegularSplitNamesHandler : public CZipSplitNamesHandler
{
public:
    void initialize(const QString &archivePath) override;
    QString volumeName(const QString &archivePath, quint32 number, int flags) const override;

private:
    QString m_extension = QStringLiteral("zip");
};
