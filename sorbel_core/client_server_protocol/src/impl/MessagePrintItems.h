#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol_impl {

// Print values that several message classes share.
class MessagePrintItems
{
public:
    // "{1:0a0b, 3:ff}": each id in ascending order with its bytes as lower-case hexadecimal
    // without separators (checksums by room).
    static QString idToHexMap(const QMap<qint64, QByteArray> &map);
};

} // namespace client_server_protocol_impl
