#pragma once

#include "impl/LDAPMessage.h"

namespace ldap_impl {

// An UnbindRequest: [APPLICATION 2] NULL, the two octets 42 00.
class LDAPMessageUnbindRequest : public LDAPMessage
{
public:
    explicit LDAPMessageUnbindRequest(qint32 messageId);
    ~LDAPMessageUnbindRequest() override;

    Asn1Tag protocolOpTag() const override;
    Asn1ArgList protocolOpArgs() const override;
};

} // namespace ldap_impl
