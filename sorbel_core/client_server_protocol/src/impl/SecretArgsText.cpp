#include "impl/SecretArgsText.h"

#include "serialization/ArgList.h"

#include <QByteArray>

#include <optional>

namespace client_server_protocol_impl {

namespace {

const QString ListPrefix = QStringLiteral("ArgList[");

// Where each element starts in the list's bytes, and where the last one ends: found by
// taking the elements off the end of one copy, so the cost grows with the list's length
// only (a peer chooses that length).
QList<qsizetype> elementBoundaries(const ArgList &args)
{
    QList<qsizetype> boundaries(args.size() + 1);
    ArgList rest = args;
    for (qsizetype i = args.size(); i > 0; --i) {
        boundaries[i] = rest.toByteArray().size();
        rest.removeLast();
    }
    boundaries[0] = rest.toByteArray().size();
    return boundaries;
}

// The print form of the one element whose bytes run from `begin` to `end`, taken from the
// list's own print form of a list that holds only that element.
QString elementText(const QByteArray &bytes, qsizetype begin, qsizetype end)
{
    ArgList single;
    if (!ArgList::fromByteArray(bytes.sliced(begin, end - begin), &single)) {
        return QStringLiteral("?");
    }
    const QString text = single.toString();
    if (text.startsWith(ListPrefix) && text.endsWith(QLatin1Char(']'))) {
        return text.mid(ListPrefix.size(), text.size() - ListPrefix.size() - 1);
    }
    return text;
}

// Only the kind and length of a secret; nullopt when the element cannot hold one.
std::optional<QString> secretText(const ArgList &args, qsizetype position)
{
    QString text;
    if (args.getString(position, &text)) {
        return QStringLiteral("String(length=%1)").arg(text.size());
    }
    QByteArray bytes;
    if (args.getByteArray(position, &bytes)) {
        return QStringLiteral("ByteArray(length=%1)").arg(bytes.size());
    }
    return std::nullopt;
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
    const QByteArray bytes = args.toByteArray();
    const QList<qsizetype> boundaries = elementBoundaries(args);
    // Cut like the list's own print form: a peer chooses the number of elements.
    QString text = ListPrefix;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (text.size() > ArgList::MaxPrintLength) {
            text += QStringLiteral(" .. ") + QString::number(args.size() - i) + QStringLiteral(" more");
            break;
        }
        if (i > 0) {
            text += QStringLiteral(", ");
        }
        std::optional<QString> secret;
        if (secretPositions.contains(int(i))) {
            secret = secretText(args, i);
        }
        // Not of a kind that can hold a secret: shown as it is.
        text += secret ? *secret : elementText(bytes, boundaries.at(i), boundaries.at(i + 1));
    }
    return text + QLatin1Char(']');
}

} // namespace client_server_protocol_impl
