#pragma once

#include "LdapResult.h"

class Asn1ArgList;

namespace ldap_impl {

// Decoding of the components shared by the LDAP response messages.
class LDAPUtils
{
public:
    // The LDAPResult held in args, the component elements of a response's protocolOp:
    // resultCode (ENUMERATED), matchedDN and diagnosticMessage (OCTET STRINGs, UTF-8).
    // Further elements (a referral, serverSaslCreds) are not read. When one of the three
    // does not decode it logs at Critical "Wrong args." and gives a null result. A code
    // outside the standard gives Other (80) with the two texts, so that the operation it
    // answers still ends, as an error.
    static LdapResult asn1ArgsToLDAPResult(const Asn1ArgList &args);
};

} // namespace ldap_impl
