#include "impl/EntityIdArgs.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"
#include "serialization/ArgType.h"

#include <QDebug>
#include <QtEndian>

namespace client_server_protocol_impl {

QByteArray EntityIdArgs::toPackedBytes(const QList<qint64> &ids)
{
    QByteArray bytes(ids.size() * PackedIdSize, Qt::Uninitialized);
    char *position = bytes.data();
    for (qint64 id : ids) {
        qToLittleEndian(id, position);
        position += PackedIdSize;
    }
    return bytes;
}

FlatSet<qint64> EntityIdArgs::fromPackedBytes(const QByteArray &bytes)
{
    // The count comes from the bytes received, never from a number a peer wrote.
    const qsizetype count = bytes.size() / PackedIdSize;
    QList<qint64> ids(count);
    for (qsizetype i = 0; i < count; ++i) {
        ids[i] = qFromLittleEndian<qint64>(bytes.constData() + i * PackedIdSize);
    }
    return FlatSet<qint64>(ids);
}

bool EntityIdArgs::isTooLong(qint64 idCount)
{
    if (idCount <= MaxIdCount) {
        return false;
    }
    qCritical() << "Too many ids:" << idCount;
    return true;
}

bool EntityIdArgs::getIdSet(const ArgList &args, qsizetype index, FlatSet<qint64> *out)
{
    // The kind first: the length of an element of another kind says nothing about ids.
    if (args.typeAt(index) == ArgType::Int64List && isTooLong(args.valueCountAt(index))) {
        return false;
    }
    QList<qint64> ids;
    if (!args.getInt64List(index, &ids)) {
        return false;
    }
    *out = FlatSet<qint64>(ids);
    return true;
}

bool EntityIdArgs::getPackedIdSet(const ArgList &args, qsizetype index, FlatSet<qint64> *out)
{
    if (args.typeAt(index) == ArgType::ByteArray && isTooLong(args.valueCountAt(index) / PackedIdSize)) {
        return false;
    }
    QByteArray bytes;
    if (!args.getByteArray(index, &bytes)) {
        return false;
    }
    *out = fromPackedBytes(bytes);
    return true;
}

FlatSet<qint64> EntityIdArgs::readIdSet(ArgReader &reader)
{
    if (!reader.hasError() && reader.args().typeAt(reader.nextIndex()) == ArgType::Int64List
        && isTooLong(reader.args().valueCountAt(reader.nextIndex()))) {
        // Reading the list as another kind puts the reader into its failed state without
        // copying the list.
        reader.readBool();
        return FlatSet<qint64>();
    }
    return FlatSet<qint64>(reader.readInt64List());
}

} // namespace client_server_protocol_impl
