#include "impl/LDAPMessageAbandonRequest.h"

#include "Asn1Length.h"

namespace ldap_impl {

LDAPMessageAbandonRequest::LDAPMessageAbandonRequest(qint32 messageId, qint32 abandonedMessageId)
    : LDAPMessage(AbandonRequestType, messageId)
    , m_abandonedMessageId(abandonedMessageId)
{ }

LDAPMessageAbandonRequest::~LDAPMessageAbandonRequest() = default;

QByteArray LDAPMessageAbandonRequest::toByteArray() const
{
    Asn1ArgList integer;
    integer.appendInteger(m_abandonedMessageId);
    // The INTEGER element's content: after its identifier and its one length octet (an
    // INTEGER of 32 bits has at most four content octets).
    const QByteArray content = integer.toByteArray().mid(2);
    QByteArray bytes = messageIdBytes();
    bytes.append(protocolOpTag().toByteArray());
    bytes.append(Asn1Length(quint32(content.size())).toByteArray());
    bytes.append(content);
    return bytes;
}

Asn1Tag LDAPMessageAbandonRequest::protocolOpTag() const
{
    return Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Primitive, quint32(m_type));
}

Asn1ArgList LDAPMessageAbandonRequest::protocolOpArgs() const
{
    return Asn1ArgList();
}

} // namespace ldap_impl
