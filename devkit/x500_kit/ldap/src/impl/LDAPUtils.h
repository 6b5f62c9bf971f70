#pragma once

#include "LdapAttribute.h"
#include "LdapEntry.h"
#include "LdapResult.h"

class Asn1ArgList;

namespace ldap_impl {

// Decoding and encoding of the components shared by several LDAP messages.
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

    // A SearchResultEntry: objectName, then a SEQUENCE OF PartialAttribute. Any element that
    // does not decode gives the null entry.
    static LdapEntry asn1ArgsToLDAPEntry(const Asn1ArgList &args);

    // A PartialAttribute: the description, then a SET OF OCTET STRING values (raw octets).
    // Any element that does not decode gives the null attribute.
    static LdapAttribute asn1ArgsToLDAPAttribute(const Asn1ArgList &args);

    // The two components of a PartialAttribute, which the caller wraps in a SEQUENCE.
    static Asn1ArgList ldapAttributeToAsn1Args(const LdapAttribute &attribute);
};

} // namespace ldap_impl
