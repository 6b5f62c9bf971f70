/*
 * Builds non-null attributes and converts lists of raw values to text, one string for each value,
 * so positions match.
 */
#include "LdapAttribute.h"

LdapAttribute::LdapAttribute(const QString &name, const QList<QByteArray> &values)
    : m_isNull(false)
    , m_name(name)
    , m_values(values)
{ }

QStringList utf8ListToStringList(const QList<QByteArray> &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QByteArray &value : values)
        texts.append(QString::fromUtf8(value));
    return texts;
}
