#pragma once

#include "LdapSearchFilter.h"

#include <QByteArray>
#include <QString>

// (attribute=value): the entries with a value of the attribute equal to the assertion value,
// which is sent octet for octet.
class LdapSearchEqualityMatchFilter : public LdapSearchFilter
{
public:
    LdapSearchEqualityMatchFilter(const QString &attribute, const QByteArray &value)
        : LdapSearchFilter(EqualityMatchType)
        , m_attribute(attribute)
        , m_value(value)
    { }

    QString m_attribute;
    QByteArray m_value;
};
