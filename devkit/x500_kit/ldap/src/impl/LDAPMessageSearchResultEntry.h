#pragma once

#include "LdapEntry.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

// One SearchResultEntry. When the entry does not decode the message is null (type -1,
// message id -1) with a null m_entry.
class LDAPMessageSearchResultEntry : public LDAPMessage
{
public:
    LDAPMessageSearchResultEntry(qint32 messageId, const Asn1ArgList &args);
    ~LDAPMessageSearchResultEntry() override;

    // Responses are only decoded, never sent.
    Asn1ArgList protocolOpArgs() const override;

    LdapEntry m_entry;
};

} // namespace ldap_impl
