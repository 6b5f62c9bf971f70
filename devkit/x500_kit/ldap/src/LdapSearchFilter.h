#pragma once

#include <QtGlobal>

// The filter of a search (RFC 4511, section 4.5.1.7). m_type is the number of the Filter
// choice that the object stands for; the request encoder writes the subclass it names.
class LdapSearchFilter
{
public:
    static constexpr qint32 EqualityMatchType = 3;
    static constexpr qint32 PresentType = 7;

    virtual ~LdapSearchFilter() = 0;

    qint32 m_type;

protected:
    explicit LdapSearchFilter(qint32 type)
        : m_type(type)
    { }
    LdapSearchFilter(const LdapSearchFilter &) = default;
    LdapSearchFilter &operator=(const LdapSearchFilter &) = default;
};
