/*
 * Turns TLS errors into log text in three layers: the list text joins single error texts, which in
 * turn embed the enumerator name. Names come from Qt's meta-object data, so no table needs upkeep
 * here. An empty list gives "{}".
 */
#include "ssl/SslErrorUtil.h"

#include <QMetaEnum>
#include <QStringList>

QString SslErrorUtil::sslErrorName(QSslError::SslError error)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<QSslError::SslError>();
    // valueToKey returns null for a value without an enumerator.
    const char *name = metaEnum.valueToKey(static_cast<int>(error));
    if (name == nullptr)
        return QString::number(static_cast<int>(error));
    return QString::fromLatin1(name);
}

QString SslErrorUtil::toString(const QSslError &error)
{
    return QStringLiteral("QSslError[error=") + sslErrorName(error.error()) + QStringLiteral(", errorString=")
        + error.errorString() + QStringLiteral("]");
}

QString SslErrorUtil::listToString(const QList<QSslError> &errors)
{
    QStringList items;
    items.reserve(errors.size());
    for (const QSslError &error : errors)
        items.append(toString(error));
    return QStringLiteral("{") + items.join(QStringLiteral(", ")) + QStringLiteral("}");
}
