#pragma once

#include "FlatSet.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class ArgList;
class ArgReader;

namespace client_server_protocol_impl {

// The two forms in which sets of entity ids travel in message arguments: an Int64List
// element, or a ByteArray element packing the ids back to back, 8 bytes each,
// little-endian. Whatever order and repeats a peer sends, a set read here is ascending and
// without duplicates; every message that reads ids from a peer goes through these readers.
class EntityIdArgs
{
public:
    // The most ids of one set read from a peer: more than any one request names legitimately
    // (all users of an organisation at most). A longer set is refused from its count, before
    // it is copied or sorted, with one Critical line.
    static constexpr qsizetype MaxIdCount = 262144;

    // The ids packed in the given order.
    static QByteArray toPackedBytes(const QList<qint64> &ids);
    // Every whole 8-byte value of the bytes; 1 to 7 bytes left over at the end are ignored.
    static FlatSet<qint64> fromPackedBytes(const QByteArray &bytes);

    // The element at index in either form; false, with *out untouched, when the element is
    // missing, of another kind or holds more than MaxIdCount ids.
    static bool getIdSet(const ArgList &args, qsizetype index, FlatSet<qint64> *out);
    static bool getPackedIdSet(const ArgList &args, qsizetype index, FlatSet<qint64> *out);

    // The next element of the reader as an Int64List; the empty set once the reader has
    // failed, which it also does at a list of more than MaxIdCount ids.
    static FlatSet<qint64> readIdSet(ArgReader &reader);

private:
    static constexpr qsizetype PackedIdSize = 8;

    // Logs and answers true when the element holds more ids than a set may.
    static bool isTooLong(qint64 idCount);
};

} // namespace client_server_protocol_impl
