/*
 * Encodes a delete request, whose operation is the bare DN, so it replaces the base class's
 * encoding and tag.
 */
#include "impl/LDAPMessageDeleteRequest.h"

#include "Asn1Length.h"

namespace ldap_impl {

LDAPMessageDeleteRequest::LDAPMessageDeleteRequest(qint32 messageId, const QString &dn)
    : LDAPMessage(DeleteRequestType, messageId)
    , m_dn(dn)
{ }

LDAPMessageDeleteRequest::~LDAPMessageDeleteRequest() = default;

QByteArray LDAPMessageDeleteRequest::toByteArray() const
{
    if (m_isNull)
        return QByteArray();
    QByteArray dn;
    // False asks for the content without its OCTET STRING header. For "cn=a" the operation becomes
    // 4A 04 63 6E 3D 61.
    protocolOpArgs().getElement(0, false, &dn);
    QByteArray bytes = messageIdBytes();
    bytes.append(protocolOpTag().toByteArray());
    bytes.append(Asn1Length(quint32(dn.size())).toByteArray());
    bytes.append(dn);
    return bytes;
}

Asn1Tag LDAPMessageDeleteRequest::protocolOpTag() const
{
    // The base class's constructed form would give 6A instead of 4A.
    return Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Primitive, quint32(m_type));
}

Asn1ArgList LDAPMessageDeleteRequest::protocolOpArgs() const
{
    Asn1ArgList args;
    args.appendOctetString(m_dn);
    return args;
}

} // namespace ldap_impl
