/*
 * Lets an injected clock stand in for system time.
 */
#include "AttachmentFileStorageOwner.h"

#include <QDateTime>

qint64 AttachmentFileStorageTimings::nowUtcMillis() const
{
    return utcMillisClock ? utcMillisClock() : QDateTime::currentMSecsSinceEpoch();
}
