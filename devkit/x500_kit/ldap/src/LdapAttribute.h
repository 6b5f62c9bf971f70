#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One attribute of a directory entry: its description (for example "cn" or
// "jpegPhoto;binary") and its values as raw octets, in the order given.
class LdapAttribute
{
public:
    // A null attribute with an empty name and no values.
    LdapAttribute() = default;
    LdapAttribute(const QString &name, const QList<QByteArray> &values);

    bool m_isNull = true;
    QString m_name;
    QList<QByteArray> m_values;
};

// Every value decoded as UTF-8 (invalid sequences become replacement characters), in order.
QStringList utf8ListToStringList(const QList<QByteArray> &values);
