#pragma once

#include "Asn1ArgList.h"
#include "Asn1Tag.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace ldap_impl {

// An LDAPMessage (RFC 4511, section 4.2): a message id and one protocol operation, whose
// application tag number is m_type. Requests are built and encoded; responses are decoded by
// createFromByteArray.
class LDAPMessage
{
public:
    // Application tag numbers of the protocol operations.
    static constexpr qint32 BindRequestType = 0;
    static constexpr qint32 BindResponseType = 1;
    static constexpr qint32 UnbindRequestType = 2;
    static constexpr qint32 SearchRequestType = 3;
    static constexpr qint32 SearchResultEntryType = 4;
    static constexpr qint32 SearchResultDoneType = 5;
    static constexpr qint32 ModifyRequestType = 6;
    static constexpr qint32 ModifyResponseType = 7;
    static constexpr qint32 AddRequestType = 8;
    static constexpr qint32 AddResponseType = 9;
    static constexpr qint32 DeleteRequestType = 10;
    static constexpr qint32 DeleteResponseType = 11;
    static constexpr qint32 ModifyDNRequestType = 12;
    static constexpr qint32 ModifyDNResponseType = 13;
    static constexpr qint32 CompareRequestType = 14;
    static constexpr qint32 CompareResponseType = 15;

    // A null message: type -1, message id -1.
    LDAPMessage() = default;
    LDAPMessage(qint32 type, qint32 messageId);
    virtual ~LDAPMessage();

    // The content of the outer SEQUENCE: the messageID element, then the protocol operation
    // (its identifier, length and protocolOpArgs). Empty for a null message.
    virtual QByteArray toByteArray() const;
    // Application class, constructed, number m_type.
    virtual Asn1Tag protocolOpTag() const;
    // The component elements inside the protocol operation.
    virtual Asn1ArgList protocolOpArgs() const = 0;

    // Decodes the content of one received outer SEQUENCE into the response it holds. Null
    // when it does not parse or holds no response this client handles; a protocol operation
    // outside the application class or with an unhandled number is logged at Critical as
    // "Unhandled LDAPMessage: ". A response whose components do not decode comes back as a
    // null message.
    static std::unique_ptr<LDAPMessage> createFromByteArray(const QByteArray &content);

    bool m_isNull = true;
    qint32 m_type = -1;
    qint32 m_messageId = -1;

protected:
    LDAPMessage(const LDAPMessage &) = default;
    LDAPMessage &operator=(const LDAPMessage &) = default;

    // The messageID element.
    QByteArray messageIdBytes() const;
};

} // namespace ldap_impl
