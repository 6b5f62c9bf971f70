#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A directory server played by the test: it listens on 127.0.0.1, accepts connections,
// records what the client writes and sends what the test tells it to.
class ScriptedLdapPeer : public QObject
{
    Q_OBJECT

public:
    ScriptedLdapPeer();

    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return m_connectionCount; }
    bool waitForConnection(int timeoutMs = 30000);
    // Waits until the client has written this many complete messages.
    bool waitForRequests(int count, int timeoutMs = 30000);
    // The complete messages received so far, each as the content of its outer SEQUENCE.
    QList<QByteArray> requests() const;
    QByteArray received() const { return m_received; }
    // Writes the octets at once to the last accepted connection.
    void send(const QByteArray &bytes);
    void closeConnection();
    bool isConnected() const;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_received;
    int m_connectionCount = 0;
};

// The wire form of one response: messageID, then the operation with its identifier octet.
QByteArray scriptedLdapResponse(qint32 messageId, quint8 operationIdentifier, const QByteArray &components);
// The components of an LDAPResult with this code and diagnostic message.
QByteArray scriptedLdapResult(qint32 code, const QByteArray &diagnosticMessage = QByteArray());
// The components of a SearchResultEntry with one attribute of one value.
QByteArray scriptedLdapEntry(const QString &dn, const QString &attribute, const QByteArray &value);
