/*
 * Maps volume numbers to file names and back without keeping any state; for numbers from 1 up,
 * volumeNumber recovers what volumeName put in the extension.
 */
#include "CZipBinSplitNamesHandler.h"

#include "CZipPathComponent.h"

#include <limits>

QString CZipBinSplitNamesHandler::volumeName(const QString &archivePath, quint32 number, int flags) const
{
    // Three digits are a minimum, not a limit: 7 gives "007", 1000 gives "1000".
    const QString extension
        = number < 1000 ? QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) : QString::number(number);
    if (flags & ExistingArchive) {
        CZipPathComponent path(archivePath);
        path.replaceExtension(extension);
        return path.nativePath();
    }
    return archivePath + u'.' + extension;
}

quint32 CZipBinSplitNamesHandler::volumeNumber(const QString &path) const
{
    const QString extension = CZipPathComponent(path).extension().toLower();
    if (extension.size() < 3)
        return 0;
    bool ok = false;
    const qulonglong value = extension.toULongLong(&ok, 10);
    // Zero doubles as the "not a volume" answer, so "000" and "zip" both give 0.
    if (!ok || value < 1 || value > std::numeric_limits<quint32>::max())
        return 0;
    return quint32(value);
}
