#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The BindResponse; serverSaslCreds is not read.
class LDAPMessageBindResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageBindResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(BindResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
