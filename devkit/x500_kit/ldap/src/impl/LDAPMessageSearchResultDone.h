#pragma once

#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

// The SearchResultDone: the end of a search.
class LDAPMessageSearchResultDone : public LDAPMessageResultResponse
{
public:
    LDAPMessageSearchResultDone(qint32 messageId, const Asn1ArgList &args)
        : LDAPMessageResultResponse(SearchResultDoneType, messageId, args)
    { }
};

} // namespace ldap_impl
