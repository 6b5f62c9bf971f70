#include "impl/SecretArgsText.h"

#include "serialization/ArgList.h"

#include <QByteArray>

#include <optional>

namespace client_server_protocol_impl {

namespace {

const QString ListPrefix = QStringLiteral("ArgList[");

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

// Appends the masked print form of args to text; stops adding elements, like the list's own
// print form, once text passes the print limit.
void appendWithoutTexts(const ArgList &args, QString &text)
{
    text += ListPrefix;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (text.size() > ArgList::MaxPrintLength) {
            text += QStringLiteral(" .. ") + QString::number(args.size() - i) + QStringLiteral(" more");
            break;
        }
        if (i > 0) {
            text += QStringLiteral(", ");
        }
        const ArgType type = args.typeAt(i);
        switch (type.value()) {
        case ArgType::String:
        case ArgType::ByteArray:
            text += type.name() + QStringLiteral("(length=%1)").arg(args.valueCountAt(i));
            break;
        case ArgType::StringList:
            text += type.name() + QStringLiteral("(count=%1)").arg(args.valueCountAt(i));
            break;
        case ArgType::ByteArrayList:
            text += type.name();
            break;
        case ArgType::ArgList: {
            // Nesting is bounded by the parser (ArgList::MaxNestingDepth).
            ArgList nested;
            if (args.getArgList(i, &nested)) {
                appendWithoutTexts(nested, text);
            } else {
                text += type.name();
            }
            break;
        }
        default:
            text += args.elementToString(i);
            break;
        }
    }
    text += QLatin1Char(']');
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
    // Cut like the list's own print form, and only the printed elements are looked at: a
    // peer chooses the number of elements.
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
        text += secret ? *secret : args.elementToString(i);
    }
    return text + QLatin1Char(']');
}

} // namespace client_server_protocol_impl

namespace client_server_protocol_impl {

QString SecretArgsText::toStringWithoutTexts(const ArgList &args)
{
    QString text;
    appendWithoutTexts(args, text);
    return text;
}

} // namespace client_server_protocol_impl
