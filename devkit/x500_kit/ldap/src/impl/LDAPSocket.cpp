#include "impl/LDAPSocket.h"

#include <QDebug>
#include <QTimer>

namespace ldap_impl {

LDAPSocket::LDAPSocket(QObject *parent)
    : QSslSocket(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultConnectTimeoutMs);
    QObject::connect(m_timer, &QTimer::timeout, this, &LDAPSocket::onTimeout);
    QObject::connect(this, &QSslSocket::connected, this, &LDAPSocket::onConnected);
    QObject::connect(this, &QSslSocket::encrypted, this, &LDAPSocket::onEncrypted);
    QObject::connect(this, &QSslSocket::errorOccurred, this, &LDAPSocket::onError);
    QObject::connect(this, &QSslSocket::sslErrors, this, &LDAPSocket::onSSLErrors);
    QObject::connect(this, &QSslSocket::stateChanged, this, &LDAPSocket::onStateChanged);
}

LDAPSocket::~LDAPSocket()
{
    // The base class closes the connection after this object is gone: its signals must not
    // reach the slots of this one.
    QObject::disconnect(this, nullptr, this, nullptr);
}

void LDAPSocket::setConnectTimeout(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

void LDAPSocket::connectToHost(
    const QString &hostName, quint16 port, OpenMode openMode, NetworkLayerProtocol protocol)
{
    m_requestedHost = hostName;
    m_requestedPort = port;
    QSslSocket::connectToHost(hostName, port, openMode, protocol);
}

QString LDAPSocket::hostPort() const
{
    const QString host = peerName().isEmpty() ? m_requestedHost : peerName();
    const quint16 port = peerPort() != 0 ? peerPort() : m_requestedPort;
    return host + QLatin1Char(':') + QString::number(port);
}

void LDAPSocket::onConnected()
{
    qInfo().noquote() << "Connected to:" << hostPort();
    // Over TLS the bound runs on until the handshake is done.
    if (mode() == UnencryptedMode)
        m_timer->stop();
}

void LDAPSocket::onEncrypted()
{
    qInfo().noquote() << "Encrypted connection:" << hostPort();
    m_timer->stop();
}

void LDAPSocket::onError(QAbstractSocket::SocketError)
{
    m_timer->stop();
    qCritical().noquote().nospace() << "Error " << errorString() << ", connection: " << hostPort();
}

void LDAPSocket::onSSLErrors(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails and errorOccurred follows.
    QString list;
    QDebug(&list) << errors;
    qWarning().noquote().nospace() << "SSL Errors: " << list.trimmed() << ", connection: " << hostPort();
}

void LDAPSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case HostLookupState:
    case ConnectingState:
        if (!m_timer->isActive())
            m_timer->start();
        break;
    case ConnectedState:
        // Stopped by onConnected for plain TCP, by onEncrypted for TLS.
        break;
    default:
        m_timer->stop();
        break;
    }
}

void LDAPSocket::onTimeout()
{
    setErrorString(QStringLiteral("The socket operation timed out."));
    emit errorOccurred(SocketTimeoutError);
    // Whoever listened has given up on this connection; release the peer.
    abort();
}

} // namespace ldap_impl
