#pragma once

#include "LdapSearchFilter.h"

#include <QString>

// (attribute=*): the entries that have the attribute.
class LdapSearchPresentFilter : public LdapSearchFilter
{
public:
    explicit LdapSearchPresentFilter(const QString &attribute)
        : LdapSearchFilter(PresentType)
        , m_attribute(attribute)
    { }

    QString m_attribute;
};
