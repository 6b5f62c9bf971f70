#pragma once

#include "impl/LDAPMessage.h"

namespace ldap_impl {

// An AbandonRequest (RFC 4511, section 4.11): [APPLICATION 16] MessageID, a primitive whose
// content is the INTEGER octets of the abandoned operation's message id. The server sends no
// response; it may still send responses of the abandoned operation that were under way.
class LDAPMessageAbandonRequest : public LDAPMessage
{
public:
    static constexpr qint32 AbandonRequestType = 16;

    LDAPMessageAbandonRequest(qint32 messageId, qint32 abandonedMessageId);
    ~LDAPMessageAbandonRequest() override;

    QByteArray toByteArray() const override;
    Asn1Tag protocolOpTag() const override;
    // Empty: the operation is primitive and toByteArray writes its content.
    Asn1ArgList protocolOpArgs() const override;

    qint32 m_abandonedMessageId;
};

} // namespace ldap_impl
