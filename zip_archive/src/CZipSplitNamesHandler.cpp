/*
 * Supplies the defaults for naming schemes that need no preparation or lookup.
 */
#include "CZipSplitNamesHandler.h"

void CZipSplitNamesHandler::initialize(const QString &) { }

quint32 CZipSplitNamesHandler::volumeNumber(const QString &) const
{
    return 0;
}
