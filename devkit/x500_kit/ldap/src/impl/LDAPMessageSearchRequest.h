#pragma once

#include "LdapSearchOptions.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

// A SearchRequest with an equality-match or present filter.
class LDAPMessageSearchRequest : public LDAPMessage
{
public:
    LDAPMessageSearchRequest(qint32 messageId, const LdapSearchOptions &options);
    ~LDAPMessageSearchRequest() override;

    // Empty when the options hold no filter of a known kind: such a request is not valid.
    Asn1ArgList protocolOpArgs() const override;

    LdapSearchOptions m_options;
};

} // namespace ldap_impl
