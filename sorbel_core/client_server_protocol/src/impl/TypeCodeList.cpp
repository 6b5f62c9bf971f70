/*
 * Reads, normalises and prints lists of message type codes, checking a list's length on the raw
 * argument before the list is built.
 */
#include "impl/TypeCodeList.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace client_server_protocol_impl {

bool TypeCodeList::read(ArgReader *reader, QList<qint16> *out)
{
    const ArgList &args = reader->args();
    const qsizetype index = reader->nextIndex();
    // Looks at the element without consuming it. An element of another type skips the count and
    // goes on to readInt16List, so a caller must test both the result and the reader's hasError().
    if (!reader->hasError() && args.typeAt(index) == ArgType::Int16List) {
        const qint64 count = args.valueCountAt(index);
        if (count > MaxCount) {
            qCritical() << "Too many message type codes:" << count;
            return false;
        }
    }
    *out = reader->readInt16List();
    return true;
}

QList<qint16> TypeCodeList::normalized(const QList<qint16> &codes)
{
    // is_sorted lets equal neighbours pass, as in {1,1,2}, so adjacent_find has to rule them out.
    if (std::is_sorted(codes.cbegin(), codes.cend())
        && std::adjacent_find(codes.cbegin(), codes.cend()) == codes.cend()) {
        return codes;
    }
    QList<qint16> result = codes;
    std::sort(result.begin(), result.end());
    // unique drops only neighbouring duplicates, hence the sort before it: {3,1,3} becomes
    // {1,3,3}, then {1,3}.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QString TypeCodeList::toText(const QList<qint16> &codes)
{
    QStringList texts;
    texts.reserve(codes.size());
    for (qint16 code : codes) {
        texts.append(QString::number(code));
    }
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace client_server_protocol_impl
