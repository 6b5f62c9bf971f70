/*
 * Gives the decoded result of a modify the type by which the waiting operation recognises it.
 */
#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The ModifyResponse.
class LDAPMessageModifyResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageModifyResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(ModifyResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
