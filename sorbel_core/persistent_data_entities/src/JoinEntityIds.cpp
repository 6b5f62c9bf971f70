/*
 * Builds the comma-separated id text in one pass over the list.
 */
#include "JoinEntityIds.h"

QString joinEntityIds(const QList<qint64> &ids, int base)
{
    QString text;
    for (qsizetype index = 0; index < ids.size(); ++index) {
        // The comma goes before every id but the first, so none trails.
        if (index > 0)
            text += QLatin1Char(',');
        text += QString::number(ids.at(index), base);
    }
    return text;
}
