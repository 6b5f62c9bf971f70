/*
 * Formats an id-to-bytes map as one line of text; an empty map gives "{}", and an id with empty
 * bytes gives the id and a colon.
 */
#include "impl/MessagePrintItems.h"

namespace client_server_protocol_impl {

QString MessagePrintItems::idToHexMap(const QMap<qint64, QByteArray> &map)
{
    QString text = QStringLiteral("{");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin()) {
            text += QStringLiteral(", ");
        }
        text += QString::number(it.key()) + QLatin1Char(':') + QString::fromLatin1(it.value().toHex());
    }
    text += QLatin1Char('}');
    return text;
}

} // namespace client_server_protocol_impl
