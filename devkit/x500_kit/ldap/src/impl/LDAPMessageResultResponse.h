#pragma once

#include "LdapResult.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

// A response whose protocol operation is an LDAPResult. When the result does not decode the
// message is null (type -1, message id -1) with a null m_result.
class LDAPMessageResultResponse : public LDAPMessage
{
public:
    ~LDAPMessageResultResponse() override;

    // Responses are only decoded, never sent.
    Asn1ArgList protocolOpArgs() const override;

    LdapResult m_result;

protected:
    LDAPMessageResultResponse(qint32 type, qint32 messageId, const Asn1ArgList &args);
};

} // namespace ldap_impl
