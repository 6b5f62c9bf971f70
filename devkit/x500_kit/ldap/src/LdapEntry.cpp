/*
 * Builds a non-null entry, even when the DN or the attribute list is empty.
 */
#include "LdapEntry.h"

LdapEntry::LdapEntry(const QString &dn, const QList<LdapAttribute> &attributes)
    : m_isNull(false)
    , m_dn(dn)
    , m_attributes(attributes)
{ }
