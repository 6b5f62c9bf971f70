/*
 * Joins the entries of a presence map into one line for the toString() of the messages that carry
 * such a map; an empty map gives "{}".
 */
#include "presence_status/PresenceStatusMapText.h"

#include <QStringList>

namespace client_server_protocol {

QString PresenceStatusMapText::toString(const QMap<qint64, PresenceStatus> &presenceStatuses)
{
    QStringList entries;
    entries.reserve(presenceStatuses.size());
    for (auto it = presenceStatuses.cbegin(); it != presenceStatuses.cend(); ++it) {
        entries.append(QString::number(it.key()) + QLatin1Char(':') + it.value().name());
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace client_server_protocol
