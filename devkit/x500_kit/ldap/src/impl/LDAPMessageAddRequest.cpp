/*
 * Builds the arguments of an add request; the base class puts the message id and operation header
 * around them.
 */
#include "impl/LDAPMessageAddRequest.h"

#include "impl/LDAPUtils.h"

namespace ldap_impl {

LDAPMessageAddRequest::LDAPMessageAddRequest(
    qint32 messageId, const QString &dn, const QList<LdapAttribute> &attributes)
    : LDAPMessage(AddRequestType, messageId)
    , m_dn(dn)
    , m_attributes(attributes)
{ }

LDAPMessageAddRequest::~LDAPMessageAddRequest() = default;

Asn1ArgList LDAPMessageAddRequest::protocolOpArgs() const
{
    // Each attribute becomes a SEQUENCE inside one list SEQUENCE, so the list must be complete
    // before it is appended after the DN.
    Asn1ArgList attributes;
    for (const LdapAttribute &attribute : m_attributes)
        attributes.appendSequence(LDAPUtils::ldapAttributeToAsn1Args(attribute));
    Asn1ArgList args;
    args.appendOctetString(m_dn);
    args.appendSequence(attributes);
    return args;
}

} // namespace ldap_impl
