/*
 * Gives an add response its type number and leaves the decoding of its arguments to the shared
 * result response base.
 */
#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The AddResponse.
class LDAPMessageAddResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageAddResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(AddResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
