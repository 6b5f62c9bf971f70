/*
 * Builds the arguments of a simple bind, which the base class wraps.
 */
#include "impl/LDAPMessageBindRequest.h"

namespace ldap_impl {

LDAPMessageBindRequest::LDAPMessageBindRequest(qint32 messageId, const QString &dn, const QString &password)
    : LDAPMessage(BindRequestType, messageId)
    , m_dn(dn)
    , m_password(password)
{ }

LDAPMessageBindRequest::~LDAPMessageBindRequest() = default;

Asn1ArgList LDAPMessageBindRequest::protocolOpArgs() const
{
    constexpr qint32 ProtocolVersion = 3;
    constexpr int SimpleAuthenticationTag = 0;
    Asn1ArgList args;
    // The order is fixed. DN "cn=a" with password "pw" takes 3 + 6 + 4 = 13 octets, so the
    // operation starts with 60 0D.
    args.appendInteger(ProtocolVersion);
    args.appendOctetString(m_dn);
    args.appendContextPrimitive(SimpleAuthenticationTag, m_password);
    return args;
}

} // namespace ldap_impl
