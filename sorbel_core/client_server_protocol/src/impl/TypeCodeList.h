#pragma once

#include <QList>

class ArgReader;
#include <QString>
#include <QtGlobal>

namespace client_server_protocol_impl {

// Lists of message type codes as the handshake messages carry them.
class TypeCodeList
{
public:
    // The most codes a handshake may list. The protocol knows a few hundred message types
    // (codes below 428 and the compression mark); a longer list is refused before it is
    // copied, sorted or freed of duplicates, so that one small compressed frame cannot make
    // the server sort millions of codes.
    static constexpr qint64 MaxCount = 4096;

    // Reads the type list at the reader's position into *out. A list of more than MaxCount
    // codes is not read: it logs "Too many message type codes:" with its length at Critical
    // and returns false. Otherwise (also when the read itself fails, which the reader
    // records) it returns true.
    static bool read(ArgReader *reader, QList<qint16> *out);
    // Sorted ascending, without duplicates.
    static QList<qint16> normalized(const QList<qint16> &codes);
    // "{1,2,3}".
    static QString toText(const QList<qint16> &codes);
};

} // namespace client_server_protocol_impl
