/*
 * Plays the server end of an LDAP connection within the test's own event loop. Bytes from the
 * client pile up in one buffer, which requests() cuts into messages afresh on each call, while the
 * free functions at the end build BER bytes to pass to send(). Connections and data arrive through
 * signals, so a test must let the event loop run, as the two wait functions do, before it can see
 * either.
 */
#include "ScriptedLdapPeer.h"

#include "Asn1ArgList.h"
#include "Asn1Length.h"
#include "impl/LDAPMessageSequence.h"
#include "test_support/EventLoopWaiter.h"

#include <QHostAddress>

ScriptedLdapPeer::ScriptedLdapPeer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            ++m_connectionCount;
            // The newest connection takes over send(), closeConnection() and isConnected(); bytes
            // from earlier ones still go into the same m_received.
            m_socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { m_received.append(socket->readAll()); });
        }
    });
}

bool ScriptedLdapPeer::waitForConnection(int timeoutMs)
{
    return test_support::runEventLoopUntil([this] { return m_socket != nullptr; }, timeoutMs);
}

QList<QByteArray> ScriptedLdapPeer::requests() const
{
    // Messages are taken from a copy, so m_received keeps everything and a later call starts again
    // from the first message.
    QByteArray buffer = m_received;
    QList<QByteArray> contents;
    for (;;) {
        const ldap_impl::LDAPMessageSequence sequence = ldap_impl::LDAPMessageSequence::takeFirst(buffer);
        if (sequence.m_isNull)
            return contents;
        contents.append(sequence.m_content);
    }
}

bool ScriptedLdapPeer::waitForRequests(int count, int timeoutMs)
{
    return test_support::runEventLoopUntil([this, count] { return requests().size() >= count; }, timeoutMs);
}

void ScriptedLdapPeer::send(const QByteArray &bytes)
{
    if (m_socket == nullptr)
        return;
    m_socket->write(bytes);
    // Without the flush the bytes would wait until the event loop runs again.
    m_socket->flush();
}

void ScriptedLdapPeer::closeConnection()
{
    if (m_socket != nullptr)
        m_socket->close();
}

bool ScriptedLdapPeer::isConnected() const
{
    return m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray scriptedLdapResponse(qint32 messageId, quint8 operationIdentifier, const QByteArray &components)
{
    // Lengths precede contents, so the inner parts are built first. For message 1, operation 0x61
    // and seven octets of components, the content is 02 01 01 61 07 plus the seven, 12 octets, and
    // the message starts with 30 0c.
    Asn1ArgList id;
    id.appendInteger(messageId);
    QByteArray content = id.toByteArray();
    content.append(char(operationIdentifier));
    content.append(Asn1Length(quint32(components.size())).toByteArray());
    content.append(components);
    QByteArray bytes(1, char(0x30));
    bytes.append(Asn1Length(quint32(content.size())).toByteArray());
    bytes.append(content);
    return bytes;
}

QByteArray scriptedLdapResult(qint32 code, const QByteArray &diagnosticMessage)
{
    Asn1ArgList result;
    result.appendEnumerated(code);
    // This is matchedDN, which an LDAPResult has to carry between the code and the diagnostic
    // message.
    result.appendOctetString(QByteArray());
    result.appendOctetString(diagnosticMessage);
    return result.toByteArray();
}

QByteArray scriptedLdapEntry(const QString &dn, const QString &attribute, const QByteArray &value)
{
    // Built from the inside out: the SET of values, the attribute holding it, the list of
    // attributes, then the entry.
    Asn1ArgList values;
    values.appendOctetString(value);
    Asn1ArgList partial;
    partial.appendOctetString(attribute);
    partial.appendSet(values);
    Asn1ArgList attributes;
    attributes.appendSequence(partial);
    Asn1ArgList entry;
    entry.appendOctetString(dn);
    entry.appendSequence(attributes);
    return entry.toByteArray();
}
