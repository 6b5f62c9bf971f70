#pragma once

#include "LdapAttribute.h"

#include <QList>
#include <QString>

// One entry found by a search: its DN and its attributes in the order received.
class LdapEntry
{
public:
    // A null entry: what a failed decoding gives.
    LdapEntry() = default;
    LdapEntry(const QString &dn, const QList<LdapAttribute> &attributes);

    bool m_isNull = true;
    QString m_dn;
    QList<LdapAttribute> m_attributes;
};
