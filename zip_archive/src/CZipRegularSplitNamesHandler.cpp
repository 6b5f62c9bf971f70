/*
 * Builds volume paths by swapping the archive's extension, so initialize() must run before the
 * last volume's name can carry the archive's own.
 */
#include "CZipRegularSplitNamesHandler.h"

#include "CZipPathComponent.h"

void CZipRegularSplitNamesHandler::initialize(const QString &archivePath)
{
    m_extension = CZipPathComponent(archivePath).extension();
}

QString CZipRegularSplitNamesHandler::volumeName(const QString &archivePath, quint32 number, int flags) const
{
    CZipPathComponent path(archivePath);
    // The flag outranks the number; otherwise 7 gives "z07" and 123 gives "z123".
    if (flags & LastVolume)
        path.replaceExtension(m_extension);
    else if (number < 100)
        path.replaceExtension(QStringLiteral("z%1").arg(number, 2, 10, QLatin1Char('0')));
    else
        path.replaceExtension(QStringLiteral("z%1").arg(number));
    return path.nativePath();
}
