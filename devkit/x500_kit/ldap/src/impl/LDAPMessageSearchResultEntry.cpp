/*
 * Decodes one found entry; type and id are set after the entry decoded, so a broken one keeps the
 * null defaults and reaches no search.
 */
#include "impl/LDAPMessageSearchResultEntry.h"

#include "impl/LDAPUtils.h"

namespace ldap_impl {

LDAPMessageSearchResultEntry::LDAPMessageSearchResultEntry(qint32 messageId, const Asn1ArgList &args)
    : m_entry(LDAPUtils::asn1ArgsToLDAPEntry(args))
{
    if (!m_entry.m_isNull) {
        m_isNull = false;
        m_type = SearchResultEntryType;
        m_messageId = messageId;
    }
}

LDAPMessageSearchResultEntry::~LDAPMessageSearchResultEntry() = default;

Asn1ArgList LDAPMessageSearchResultEntry::protocolOpArgs() const
{
    return Asn1ArgList();
}

} // namespace ldap_impl
