#include "ssl/Ipv4Util.h"

QString Ipv4Util::toString(quint32 address)
{
    return QString::number((address >> 24) & 0xFF) + QLatin1Char('.')
        + QString::number((address >> 16) & 0xFF) + QLatin1Char('.') + QString::number((address >> 8) & 0xFF)
        + QLatin1Char('.') + QString::number(address & 0xFF);
}
