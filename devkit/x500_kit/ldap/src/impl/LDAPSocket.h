#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QSslError>
#include <QSslSocket>
#include <QString>

class QTimer;

namespace ldap_impl {

// The TCP or TLS connection of an LDAP client. It bounds the set-up with a time-out (from
// the host lookup until TCP is connected, or for TLS until the handshake is done), logs its
// connection events, and verifies the server's certificate with the framework's default TLS
// configuration: a certificate error fails the handshake.
class LDAPSocket : public QSslSocket
{
    Q_OBJECT

public:
    static constexpr int DefaultConnectTimeoutMs = 15000;

    explicit LDAPSocket(QObject *parent);
    ~LDAPSocket() override;

    void setConnectTimeout(int milliseconds);

    void connectToHost(const QString &hostName, quint16 port, OpenMode openMode = ReadWrite,
        NetworkLayerProtocol protocol = AnyIPProtocol) override;

    // The peer's name (or the host name given to connect), ":" and the port.
    QString hostPort() const;

private slots:
    void onConnected();
    void onEncrypted();
    void onError(QAbstractSocket::SocketError error);
    void onSSLErrors(const QList<QSslError> &errors);
    void onStateChanged(QAbstractSocket::SocketState state);
    void onTimeout();

private:
    QTimer *m_timer = nullptr;
    QString m_requestedHost;
    quint16 m_requestedPort = 0;
};

} // namespace ldap_impl
