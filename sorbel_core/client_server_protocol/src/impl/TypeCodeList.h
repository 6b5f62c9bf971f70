#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol_impl {

// Lists of message type codes as the handshake messages carry them.
class TypeCodeList
{
public:
    // Sorted ascending, without duplicates.
    static QList<qint16> normalized(const QList<qint16> &codes);
    // "{1,2,3}".
    static QString toText(const QList<qint16> &codes);
};

} // namespace client_server_protocol_impl
