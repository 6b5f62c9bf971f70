/*
 * Gives the decoded result of a rename or move the type by which the waiting operation recognises
 * it.
 */
#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The ModifyDNResponse.
class LDAPMessageModifyDNResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageModifyDNResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(ModifyDNResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
