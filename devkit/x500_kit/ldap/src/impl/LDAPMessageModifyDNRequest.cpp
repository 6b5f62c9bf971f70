/*
 * Holds the parameters of a rename or move and encodes them in the order the protocol fixes: entry
 * DN, new RDN, delete flag, optional superior.
 */
#include "impl/LDAPMessageModifyDNRequest.h"

namespace ldap_impl {

LDAPMessageModifyDNRequest::LDAPMessageModifyDNRequest(
    qint32 messageId, const QString &dn, const QString &newRdn, bool deleteOldRdn, const QString &newSuperior)
    : LDAPMessage(ModifyDNRequestType, messageId)
    , m_dn(dn)
    , m_newRdn(newRdn)
    , m_deleteOldRdn(deleteOldRdn)
    , m_newSuperior(newSuperior)
{ }

LDAPMessageModifyDNRequest::~LDAPMessageModifyDNRequest() = default;

Asn1ArgList LDAPMessageModifyDNRequest::protocolOpArgs() const
{
    constexpr int NewSuperiorTag = 0;
    Asn1ArgList args;
    args.appendOctetString(m_dn);
    args.appendOctetString(m_newRdn);
    args.appendBoolean(m_deleteOldRdn);
    // An empty superior leaves the element out, so the entry keeps its parent.
    if (!m_newSuperior.isEmpty())
        args.appendContextPrimitive(NewSuperiorTag, m_newSuperior);
    return args;
}

} // namespace ldap_impl
