#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace ldap_impl {

class LDAPMessage;

// The outer SEQUENCE of one LDAP message on the wire: m_content is everything after its
// identifier and length octets. Wraps outgoing messages and cuts incoming ones off the
// front of a receive buffer.
class LDAPMessageSequence
{
public:
    // The largest message accepted from a peer; a message announcing more ends the stream.
    static constexpr qint64 MaxMessageSize = 32 * 1024 * 1024;
    // Octets without any SEQUENCE identifier are kept up to this many, then dropped.
    static constexpr qsizetype MaxOctetsWithoutMessageStart = 1024;

    enum class TakeStatus {
        // A message was cut off the buffer.
        Taken,
        // No complete message yet; more octets may complete it.
        Incomplete,
        // The front can never be read: a length form this client does not read.
        Malformed,
        // The front announces a message larger than MaxMessageSize.
        TooLarge,
    };

    LDAPMessageSequence() = default;

    // A sequence holding the message's toByteArray.
    static LDAPMessageSequence fromMessage(const LDAPMessage &message);

    // 0x30, the length octets of the content, the content; empty when null.
    QByteArray toByteArray() const;

    // Cuts the first complete message off the front of buffer. Octets in front of the first
    // 0x30 are dropped; a buffer without any is cleared once it passes
    // MaxOctetsWithoutMessageStart octets. A message is cut as soon as its own octets are
    // there, by its identifier and length alone. Null unless *status is Taken.
    static LDAPMessageSequence takeFirst(QByteArray &buffer, TakeStatus *status = nullptr);

    bool m_isNull = true;
    QByteArray m_content;
};

} // namespace ldap_impl
