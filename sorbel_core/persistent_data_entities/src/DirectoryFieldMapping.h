#pragma once

#include "UserPropertyKey.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Which LDAP attribute fills which user property when users come from a directory server; an
// empty attribute name means that the property is not taken from the directory.
class DirectoryFieldMapping
{
public:
    // Every supported key mapped to an empty name (nothing taken from the directory).
    DirectoryFieldMapping();

    // The built-in attribute names used by the default directory-server options.
    static DirectoryFieldMapping defaultMapping();

    // The keys a mapping normally holds, in their customary order.
    static const QList<UserPropertyKey> &supportedKeys();

    // The mapped attribute name; empty when the key has no entry.
    QString attributeName(const UserPropertyKey &key) const;
    void setAttributeName(const UserPropertyKey &key, const QString &attributeName);

    // Key-ordered (Int16 key, String name) pairs of one ArgList.
    QByteArray toByteArray() const;
    // The mapping read back; unreadable bytes are logged and give the all-empty mapping.
    static DirectoryFieldMapping fromByteArray(const QByteArray &data);

    QString toString() const;

    friend bool operator==(const DirectoryFieldMapping &a, const DirectoryFieldMapping &b)
    {
        return a.m_attributeNamesByKey == b.m_attributeNamesByKey;
    }

private:
    // Keyed by the 16-bit value of UserPropertyKey, so that entries iterate in key order.
    QMap<qint16, QString> m_attributeNamesByKey;
};
