#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The CompareResponse: CompareTrue (6) or CompareFalse (5) is the answer.
class LDAPMessageCompareResponse : public LDAPMessageResultResponse
{
public:
    LDAPMessageCompareResponse(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(CompareResponseType, messageId, args)
    { }
};

} // namespace ldap_impl
