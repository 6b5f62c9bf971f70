/*
 * Encodes requests and decodes responses, in both directions without the outer SEQUENCE, which
 * LDAPMessageSequence handles. Encoding joins the message id, the operation's tag and length, and
 * the arguments that a subclass supplies through protocolOpArgs(). Decoding goes the other way: it
 * splits the content into elements, reads the id and the operation's tag, and lets the tag number
 * choose the response class, which receives the parsed arguments.
 */
#include "impl/LDAPMessage.h"

#include "Asn1Length.h"
#include "impl/LDAPMessageAddResponse.h"
#include "impl/LDAPMessageBindResponse.h"
#include "impl/LDAPMessageCompareResponse.h"
#include "impl/LDAPMessageDeleteResponse.h"
#include "impl/LDAPMessageModifyDNResponse.h"
#include "impl/LDAPMessageModifyResponse.h"
#include "impl/LDAPMessageSearchResultDone.h"
#include "impl/LDAPMessageSearchResultEntry.h"

#include <QDebug>

namespace ldap_impl {

LDAPMessage::LDAPMessage(qint32 type, qint32 messageId)
    : m_isNull(false)
    , m_type(type)
    , m_messageId(messageId)
{ }

LDAPMessage::~LDAPMessage() = default;

QByteArray LDAPMessage::messageIdBytes() const
{
    // Id 5 becomes the three octets 02 01 05.
    Asn1ArgList messageId;
    messageId.appendInteger(m_messageId);
    return messageId.toByteArray();
}

QByteArray LDAPMessage::toByteArray() const
{
    if (m_isNull)
        return QByteArray();
    // Encoded first because its length has to be written ahead of it.
    const QByteArray operation = protocolOpArgs().toByteArray();
    QByteArray bytes = messageIdBytes();
    bytes.append(protocolOpTag().toByteArray());
    bytes.append(Asn1Length(quint32(operation.size())).toByteArray());
    bytes.append(operation);
    return bytes;
}

Asn1Tag LDAPMessage::protocolOpTag() const
{
    // The number goes in the low bits: type 3 gives the identifier octet 0x63.
    return Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Constructed, quint32(m_type));
}

std::unique_ptr<LDAPMessage> LDAPMessage::createFromByteArray(const QByteArray &content)
{
    // Element 0 is the id and element 1 the operation; anything after them, such as controls, is
    // ignored.
    Asn1ArgList elements;
    if (!Asn1ArgList::fromByteArray(content, &elements))
        return nullptr;
    qint32 messageId = 0;
    if (!elements.getInteger(0, &messageId))
        return nullptr;
    QByteArray operation;
    if (!elements.getElement(1, true, &operation))
        return nullptr;
    // Taking the tag and length consumes this copy; the untouched operation is kept for the log
    // line below.
    QByteArray operationContent = operation;
    const Asn1Tag tag = Asn1Tag::takeFromByteArray(operationContent);
    if (tag.m_isNull || Asn1Length::takeFromByteArray(operationContent).m_isNull)
        return nullptr;
    Asn1ArgList args;
    if (!Asn1ArgList::fromByteArray(operationContent, &args))
        return nullptr;
    // Tag numbers repeat between classes, so number 1 means a bind response only in the
    // application class.
    if (tag.m_tagClass == Asn1Tag::ApplicationClass) {
        switch (tag.m_tagNumber) {
        case BindResponseType:
            return std::make_unique<LDAPMessageBindResponse>(messageId, args);
        case SearchResultEntryType:
            return std::make_unique<LDAPMessageSearchResultEntry>(messageId, args);
        case SearchResultDoneType:
            return std::make_unique<LDAPMessageSearchResultDone>(messageId, args);
        case ModifyResponseType:
            return std::make_unique<LDAPMessageModifyResponse>(messageId, args);
        case AddResponseType:
            return std::make_unique<LDAPMessageAddResponse>(messageId, args);
        case DeleteResponseType:
            return std::make_unique<LDAPMessageDeleteResponse>(messageId, args);
        case ModifyDNResponseType:
            return std::make_unique<LDAPMessageModifyDNResponse>(messageId, args);
        case CompareResponseType:
            return std::make_unique<LDAPMessageCompareResponse>(messageId, args);
        // Request types end up here, as do responses without a class, such as a search result
        // reference (19).
        default:
            break;
        }
    }
    // A peer's operation may be large: the line shows its front and its size.
    constexpr qsizetype MaxLoggedOctets = 64;
    // An operation of 64 octets is logged in full; one of 5000 shows its first 64, followed by its
    // size.
    if (operation.size() <= MaxLoggedOctets)
        qCritical().nospace() << "Unhandled LDAPMessage: " << operation;
    else
        qCritical().nospace() << "Unhandled LDAPMessage: " << operation.left(MaxLoggedOctets) << "... ("
                              << operation.size() << " octets)";
    // The client drops the message and carries on with the next one.
    return nullptr;
}

} // namespace ldap_impl
