/*
 * Turns the decoded elements of a delete's answer into a message that listeners match by type and
 * id.
 */
#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The DelResponse.
class LDAPMessageDeleteResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageDeleteResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(DeleteResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
