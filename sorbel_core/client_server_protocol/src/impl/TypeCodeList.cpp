#include "impl/TypeCodeList.h"

#include <QStringList>

#include <algorithm>

namespace client_server_protocol_impl {

QList<qint16> TypeCodeList::normalized(const QList<qint16> &codes)
{
    if (std::is_sorted(codes.cbegin(), codes.cend())
        && std::adjacent_find(codes.cbegin(), codes.cend()) == codes.cend()) {
        return codes;
    }
    QList<qint16> result = codes;
    std::sort(result.begin(), result.end());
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
