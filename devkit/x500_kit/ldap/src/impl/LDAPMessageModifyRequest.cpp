/*
 * Keeps the DN and the changes of a modify request and encodes them as two elements, the second a
 * SEQUENCE that nests the changes in list order.
 */
#include "impl/LDAPMessageModifyRequest.h"

#include "impl/LDAPUtils.h"

namespace ldap_impl {

LDAPMessageModifyRequest::LDAPMessageModifyRequest(
    qint32 messageId, const QString &dn, const QList<LdapModifyOption> &changes)
    : LDAPMessage(ModifyRequestType, messageId)
    , m_dn(dn)
    , m_changes(changes)
{ }

LDAPMessageModifyRequest::~LDAPMessageModifyRequest() = default;

Asn1ArgList LDAPMessageModifyRequest::protocolOpArgs() const
{
    Asn1ArgList changes;
    for (const LdapModifyOption &option : m_changes) {
        // Each change is a SEQUENCE of its own: the operation, then the attribute with its SET of
        // values.
        Asn1ArgList change;
        change.appendEnumerated(option.m_operation);
        change.appendSequence(LDAPUtils::ldapAttributeToAsn1Args(option.m_attribute));
        changes.appendSequence(change);
    }
    Asn1ArgList args;
    args.appendOctetString(m_dn);
    args.appendSequence(changes);
    return args;
}

} // namespace ldap_impl
