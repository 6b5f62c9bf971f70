#include "impl/SecretArgsText.h"

#include "serialization/ArgList.h"

#include <QByteArray>
#include <QStringList>

namespace client_server_protocol_impl {

namespace {

const QString ListPrefix = QStringLiteral("ArgList[");

// The print form of the one element at `position`, taken from the list's own print form
// of a copy that holds only that element.
QString elementText(const ArgList &args, qsizetype position)
{
    ArgList single = args;
    for (qsizetype i = single.size() - 1; i > position; --i) {
        single.removeAt(i);
    }
    for (qsizetype i = position - 1; i >= 0; --i) {
        single.removeAt(i);
    }
    const QString text = single.toString();
    if (text.startsWith(ListPrefix) && text.endsWith(QLatin1Char(']'))) {
        return text.mid(ListPrefix.size(), text.size() - ListPrefix.size() - 1);
    }
    return text;
}

QString secretText(const ArgList &args, qsizetype position)
{
    QString text;
    if (args.getString(position, &text)) {
        return QStringLiteral("String(length=%1)").arg(text.size());
    }
    QByteArray bytes;
    if (args.getByteArray(position, &bytes)) {
        return QStringLiteral("ByteArray(length=%1)").arg(bytes.size());
    }
    // Not of a kind that can hold a secret: shown as it is.
    return elementText(args, position);
}

} // namespace

QString SecretArgsText::toString(const ArgList &args, const QList<int> &secretPositions)
{
    bool hasSecret = false;
    for (int position : secretPositions) {
        if (position >= 0 && position < args.size()) {
            hasSecret = true;
        }
    }
    if (!hasSecret) {
        return args.toString();
    }
    QStringList items;
    for (qsizetype i = 0; i < args.size(); ++i) {
        items.append(secretPositions.contains(int(i)) ? secretText(args, i) : elementText(args, i));
    }
    return ListPrefix + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace client_server_protocol_impl
