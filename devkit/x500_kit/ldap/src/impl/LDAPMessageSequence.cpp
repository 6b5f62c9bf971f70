/*
 * Frames LDAP messages on a byte stream: outgoing ones get a SEQUENCE header, incoming ones are
 * cut off the caller's buffer. takeFirst works on the buffer in place and is called again as
 * octets arrive; an incomplete message stays there for the next call. The status tells whether
 * waiting can help.
 */
#include "impl/LDAPMessageSequence.h"

#include "Asn1Length.h"
#include "Asn1PredefinedTags.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

LDAPMessageSequence LDAPMessageSequence::fromMessage(const LDAPMessage &message)
{
    LDAPMessageSequence sequence;
    sequence.m_isNull = false;
    sequence.m_content = message.toByteArray();
    return sequence;
}

QByteArray LDAPMessageSequence::toByteArray() const
{
    if (m_isNull)
        return QByteArray();
    QByteArray bytes = Asn1SequenceTagBytes;
    bytes.append(Asn1Length(quint32(m_content.size())).toByteArray());
    bytes.append(m_content);
    return bytes;
}

LDAPMessageSequence LDAPMessageSequence::takeFirst(QByteArray &buffer, TakeStatus *status)
{
    // Stands in for a null status, so that the code below can write result without a test.
    TakeStatus ignored = TakeStatus::Incomplete;
    TakeStatus &result = status != nullptr ? *status : ignored;
    result = TakeStatus::Incomplete;
    if (buffer.isEmpty())
        return LDAPMessageSequence();
    const qsizetype start = buffer.indexOf(Asn1SequenceTagBytes);
    if (start < 0) {
        if (buffer.size() > MaxOctetsWithoutMessageStart)
            buffer.clear();
        return LDAPMessageSequence();
    }
    if (start > 0)
        buffer.remove(0, start);

    // The identifier is the one octet 0x30; the length octets follow.
    const qint64 identifierSize = Asn1SequenceTagBytes.size();
    if (buffer.size() <= identifierSize)
        return LDAPMessageSequence();
    const quint8 firstLengthOctet = quint8(buffer.at(identifierSize));
    // In the long form the low seven bits count the length octets that follow. Testing them here
    // tells a form that can never be read from one that has not fully arrived.
    if (firstLengthOctet & 0x80) {
        const int valueOctets = firstLengthOctet & 0x7F;
        // The indefinite form and lengths of five or more octets are never read.
        if (valueOctets == 0 || valueOctets > 4) {
            result = TakeStatus::Malformed;
            return LDAPMessageSequence();
        }
        // With 0x84 this asks for 1 + 1 + 4 = 6 octets before the length is read.
        if (buffer.size() < identifierSize + 1 + valueOctets)
            return LDAPMessageSequence();
    }
    const Asn1Length length
        = Asn1Length::read(buffer.constData() + identifierSize, buffer.size() - identifierSize);
    if (length.m_isNull)
        return LDAPMessageSequence();
    // Tested before the wait for the content, so a too large message is refused from its header
    // alone.
    if (qint64(length.m_value) > MaxMessageSize) {
        result = TakeStatus::TooLarge;
        return LDAPMessageSequence();
    }
    // For 30 0c the header is 1 + 1 = 2 octets and the message 2 + 12 = 14.
    const qint64 headerSize = identifierSize + length.encodedSize();
    const qint64 messageSize = headerSize + qint64(length.m_value);
    if (buffer.size() < messageSize)
        return LDAPMessageSequence();

    LDAPMessageSequence sequence;
    sequence.m_isNull = false;
    sequence.m_content = buffer.mid(headerSize, length.m_value);
    // Octets behind the message stay for the next call.
    buffer.remove(0, messageSize);
    result = TakeStatus::Taken;
    return sequence;
}

} // namespace ldap_impl
