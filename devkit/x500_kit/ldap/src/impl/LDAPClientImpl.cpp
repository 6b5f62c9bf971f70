/*
 * Runs one LDAP connection as a state machine driven by socket signals. connect() leads to
 * Connected, bind() to Bound or BindFailed once the response arrives, and the directory operations
 * are sent only while Bound. Each request takes a message id, goes out through send(), and is
 * paired with a result object that knows that id. Incoming octets pass through m_buffer, are cut
 * into messages by handleOneMessage() and reach their receivers through newLDAPMessage. A socket
 * error or an unreadable stream ends in Error, which no path here leaves.
 */
#include "impl/LDAPClientImpl.h"

#include "impl/LDAPMessageAbandonRequest.h"
#include "impl/LDAPMessageAddRequest.h"
#include "impl/LDAPMessageBindRequest.h"
#include "impl/LDAPMessageBindResponse.h"
#include "impl/LDAPMessageCompareRequest.h"
#include "impl/LDAPMessageDeleteRequest.h"
#include "impl/LDAPMessageModifyDNRequest.h"
#include "impl/LDAPMessageModifyRequest.h"
#include "impl/LDAPMessageSearchRequest.h"
#include "impl/LDAPMessageSequence.h"
#include "impl/LDAPMessageUnbindRequest.h"
#include "impl/LDAPOperationResultImpl.h"
#include "impl/LDAPSearchResultsImpl.h"
#include "impl/LDAPSocket.h"

#include <QDebug>
#include <QTimer>

#include <atomic>

#include <limits>

namespace ldap_impl {

LDAPClientImpl::LDAPClientImpl(QObject *parent)
    : LdapClient(parent)
    , m_socket(new LDAPSocket(this))
    , m_connectTimeoutMs(LDAPSocket::DefaultConnectTimeoutMs)
{
    // Connected before any result object can exist, so this slot runs first for each message and
    // the state is already updated when later receivers see it.
    QObject::connect(this, &LDAPClientImpl::newLDAPMessage, this, &LDAPClientImpl::onNewLDAPMessage);
}

// QObject deletes the children after this class's own members are gone, so no slot may run from
// the socket's closing.
LDAPClientImpl::~LDAPClientImpl()
{
    // The socket goes with the other children; nothing it emits while closing is handled.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
}

namespace {

// Shared by all clients of the process; atomic because clients may live in different threads.
std::atomic_bool ldapPlainPasswordWarned {false};

} // namespace

void LDAPClientImpl::setConnectTimeout(int milliseconds)
{
    // Only stored: a connection already being set up keeps the value its socket was given in
    // connect().
    m_connectTimeoutMs = milliseconds;
}

void LDAPClientImpl::setSearchLimits(const LDAPSearchResultsImpl::Limits &limits)
{
    m_searchLimits = limits;
}

qint64 LDAPClientImpl::bufferedOctets() const
{
    // With 100 octets in m_buffer and 50 still in the socket this gives 150.
    return m_buffer.size() + m_socket->bytesAvailable();
}

void LDAPClientImpl::rearmPlainPasswordWarning()
{
    ldapPlainPasswordWarned = false;
}

void LDAPClientImpl::connect(const QString &host, unsigned short port, bool useSsl)
{
    // The state stays Disconnected until the connection is ready, so a second call during set-up
    // passes this check and replaces the pending socket.
    if (m_state != Disconnected)
        return;
    // Both port checks only warn; the connection is still tried as asked.
    if (port == 389 && useSsl)
        qWarning() << "You set LDAP port 389 AND using SSL, double check that you NEED SSL for this port.";
    if (port == 636 && !useSsl)
        qWarning()
            << "You set LDAP port 636 AND NOT using SSL, double check that you DON'T NEED SSL for this port.";

    // The old socket may be the sender of the signal being handled: it goes later.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
    // Left-over octets of the old connection would otherwise be read as the start of the new
    // stream.
    m_buffer.clear();
    m_socket = new LDAPSocket(this);
    m_socket->setConnectTimeout(m_connectTimeoutMs);
    m_isEncrypted = useSsl;
    // Under TLS, connected is emitted before the handshake is finished; waiting for encrypted
    // makes the state Connected mean that requests can be sent protected.
    if (useSsl)
        QObject::connect(m_socket, &QSslSocket::encrypted, this, &LDAPClientImpl::onSocketReady);
    else
        QObject::connect(m_socket, &QSslSocket::connected, this, &LDAPClientImpl::onSocketReady);
    QObject::connect(m_socket, &QSslSocket::errorOccurred, this, &LDAPClientImpl::onSocketError);
    QObject::connect(m_socket, &QSslSocket::disconnected, this, &LDAPClientImpl::onSocketDisconnected);
    QObject::connect(m_socket, &QSslSocket::readyRead, this, &LDAPClientImpl::onSocketReadyRead);
    if (useSsl)
        m_socket->connectToHostEncrypted(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    else
        m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // Set once the connection exists, so that it reaches the TCP socket under TLS as well.
    m_socket->setReadBufferSize(ReadChunkSize);
}

void LDAPClientImpl::bind(const QString &dn, const QString &password)
{
    // Nothing changes the state here when a request is sent: onNewLDAPMessage() does so when the
    // response arrives.
    if (m_state != Connected)
        return;
    // A DN without a password is an unauthenticated bind, which servers accept as anonymous
    // (RFC 4513, section 5.1.2): it must never pass for a successful login.
    if (!dn.isEmpty() && password.isEmpty()) {
        qWarning().noquote() << "Refused to send an unauthenticated bind (a DN with an empty password), DN:"
                             << dn;
        // Reported from the event loop, like a server's refusal, so stateChanged is not emitted
        // while the caller is still inside bind().
        QTimer::singleShot(0, this, &LDAPClientImpl::onUnauthenticatedBindRefused);
        return;
    }
    // The exchange comes last in the condition, so the flag is used up only when a password really
    // is about to go out in clear. An anonymous bind, with no password, leaves it alone.
    if (!m_isEncrypted && !password.isEmpty() && !ldapPlainPasswordWarned.exchange(true)) {
        qWarning().noquote().nospace()
            << "Directory Server passwords are sent in clear over plain LDAP to " << m_socket->hostPort()
            << ": enable SSL in the directory server options";
    }
    send(LDAPMessageBindRequest(takeMessageId(), dn, password));
}

void LDAPClientImpl::onUnauthenticatedBindRefused()
{
    // The state may have changed since the timer was started; a connection lost meanwhile must
    // stay Disconnected.
    if (m_state == Connected)
        setState(BindFailed);
}

void LDAPClientImpl::unbind()
{
    if (m_state != Bound)
        return;
    // LDAP defines no response to an unbind, so the state is changed right away instead of in
    // onNewLDAPMessage().
    send(LDAPMessageUnbindRequest(takeMessageId()));
    setState(Connected);
}

LdapSearchResults *LDAPClientImpl::search(const LdapSearchOptions &options)
{
    // Callers must expect null: no request was sent and no signal will follow.
    if (m_state != Bound)
        return nullptr;
    // Responses are handed out from the event loop, so the result object created after the send
    // still gets the first of them.
    const qint32 messageId = send(LDAPMessageSearchRequest(takeMessageId(), options));
    return new LDAPSearchResultsImpl(this, messageId, options, m_searchLimits);
}

LdapOperationResult *LDAPClientImpl::add(const QString &dn, const QList<LdapAttribute> &attributes)
{
    if (m_state != Bound)
        return nullptr;
    // Checked before an id is taken or anything is written: one attribute without values refuses
    // the whole entry. The null looks the same as for a client that is not Bound; only the log
    // tells them apart.
    for (const LdapAttribute &attribute : attributes) {
        if (attribute.m_values.isEmpty()) {
            qCritical().noquote()
                << "Can't do LDAP Add operation with empty LdapAttribute values, LdapAttribute name:"
                << attribute.m_name;
            return nullptr;
        }
    }
    const qint32 messageId = send(LDAPMessageAddRequest(takeMessageId(), dn, attributes));
    return new LDAPOperationResultImpl(this, messageId);
}

LdapOperationResult *LDAPClientImpl::remove(const QString &dn)
{
    if (m_state != Bound)
        return nullptr;
    const qint32 messageId = send(LDAPMessageDeleteRequest(takeMessageId(), dn));
    return new LDAPOperationResultImpl(this, messageId);
}

LdapOperationResult *LDAPClientImpl::compare(
    const QString &dn, const QString &attribute, const QByteArray &value)
{
    if (m_state != Bound)
        return nullptr;
    const qint32 messageId = send(LDAPMessageCompareRequest(takeMessageId(), dn, attribute, value));
    return new LDAPOperationResultImpl(this, messageId);
}

LdapOperationResult *LDAPClientImpl::modifyDN(
    const QString &dn, const QString &newRdn, bool deleteOldRdn, const QString &newSuperior)
{
    if (m_state != Bound)
        return nullptr;
    const qint32 messageId
        = send(LDAPMessageModifyDNRequest(takeMessageId(), dn, newRdn, deleteOldRdn, newSuperior));
    return new LDAPOperationResultImpl(this, messageId);
}

LdapOperationResult *LDAPClientImpl::modify(const QString &dn, const QList<LdapModifyOption> &changes)
{
    if (m_state != Bound)
        return nullptr;
    // As in add(), one change without values refuses the whole request, so no part of the list
    // reaches the server.
    for (const LdapModifyOption &change : changes) {
        if (change.m_attribute.m_values.isEmpty()) {
            qCritical().noquote()
                << "Can't do LDAP MODIFY operation with empty LdapAttribute values, LdapAttribute name:"
                << change.m_attribute.m_name;
            return nullptr;
        }
    }
    const qint32 messageId = send(LDAPMessageModifyRequest(takeMessageId(), dn, changes));
    return new LDAPOperationResultImpl(this, messageId);
}

void LDAPClientImpl::abandon(qint32 messageId)
{
    if (m_state != Bound)
        return;
    // The request uses up an id of its own, besides carrying the id of the operation to stop.
    send(LDAPMessageAbandonRequest(takeMessageId(), messageId));
}

LdapClient::State LDAPClientImpl::state() const
{
    return m_state;
}

qint32 LDAPClientImpl::takeMessageId()
{
    // After 2147483647 the next id is 1; testing before adding avoids a signed overflow. connect()
    // does not restart the numbering.
    const qint32 messageId = m_nextMessageId;
    // Message ids are positive (RFC 4511, section 4.1.1.1); 0 is the server's own.
    m_nextMessageId = m_nextMessageId == std::numeric_limits<qint32>::max() ? 1 : m_nextMessageId + 1;
    return messageId;
}

qint32 LDAPClientImpl::send(const LDAPMessage &request)
{
    // toByteArray() is virtual, which lets requests with a primitive operation, such as delete and
    // abandon, supply their own encoding.
    m_socket->write(LDAPMessageSequence::fromMessage(request).toByteArray());
    return request.m_messageId;
}

void LDAPClientImpl::setState(State state)
{
    // Receivers hear of real changes only: a further successful bind response while Bound emits
    // nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void LDAPClientImpl::onSocketReady()
{
    setState(Connected);
}

void LDAPClientImpl::onSocketDisconnected()
{
    // Octets still in m_buffer are no longer handed out, since a scheduled turn returns at once in
    // this state; connect() clears them.
    setState(Disconnected);
}

void LDAPClientImpl::onSocketError()
{
    if (m_state == Error)
        return;
    enterError();
}

void LDAPClientImpl::enterError()
{
    // Set directly rather than through setState(), so that the socket is cut off and the buffer
    // emptied before receivers of stateChanged run.
    m_state = Error;
    // Nothing the socket emits from now on is handled, its own slots included.
    QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
    m_buffer.clear();
    emit stateChanged();
}

void LDAPClientImpl::failStream(const QString &reason)
{
    qCritical().noquote().nospace() << "Cannot read the LDAP stream: " << reason
                                    << ", connection: " << m_socket->hostPort();
    LDAPSocket *socket = m_socket;
    enterError();
    // Comes after enterError() has cut the signals; otherwise the disconnected signal would turn
    // Error into Disconnected.
    socket->abort();
}

void LDAPClientImpl::onSocketReadyRead()
{
    if (m_state == Disconnected || m_state == Error)
        return;
    // A turn already scheduled reads what it needs.
    if (m_turnScheduled)
        return;
    handleOneMessage();
}

void LDAPClientImpl::onScheduledTurn()
{
    // Cleared first, so that handleOneMessage() can schedule the next turn.
    m_turnScheduled = false;
    if (m_state == Disconnected || m_state == Error)
        return;
    handleOneMessage();
}

void LDAPClientImpl::scheduleTurn()
{
    // At most one turn is pending. As onSocketReadyRead() also stands back for it, a burst of
    // messages is still handled one per turn, with other events served in between.
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    QTimer::singleShot(0, this, &LDAPClientImpl::onScheduledTurn);
}

void LDAPClientImpl::handleOneMessage()
{
    // The buffer grows only while it holds no complete message: to one message of at most
    // MaxMessageSize octets and one read beyond.
    LDAPMessageSequence sequence;
    // The buffer is tried before the socket is read. For a message of 100,000 octets the first
    // read brings at most 65,536, the status stays Incomplete, and a further read, in this call or
    // after a later readyRead, completes it.
    for (;;) {
        LDAPMessageSequence::TakeStatus status = LDAPMessageSequence::TakeStatus::Incomplete;
        sequence = LDAPMessageSequence::takeFirst(m_buffer, &status);
        if (status == LDAPMessageSequence::TakeStatus::Taken)
            break;
        // Without a usable length the start of the next message cannot be found, so the connection
        // is given up instead of the message being skipped.
        if (status == LDAPMessageSequence::TakeStatus::Malformed) {
            failStream(QStringLiteral("a message length in the indefinite form or of more than four octets"));
            return;
        }
        if (status == LDAPMessageSequence::TakeStatus::TooLarge) {
            failStream(QStringLiteral("a message of more than ")
                + QString::number(LDAPMessageSequence::MaxMessageSize) + QStringLiteral(" octets"));
            return;
        }
        // Incomplete: the next readyRead brings more when the socket has nothing now.
        if (m_socket->bytesAvailable() <= 0)
            return;
        m_buffer.append(m_socket->read(ReadChunkSize));
    }
    // The message lives until this method returns. Receivers run during the emission and may
    // change the state, which is why it is tested again below.
    const std::unique_ptr<LDAPMessage> message = LDAPMessage::createFromByteArray(sequence.m_content);
    if (message != nullptr)
        emit newLDAPMessage(*message);
    // A message dropped as undecodable must not strand the ones behind it; octets left in
    // the socket bring no further readyRead of their own.
    if (m_state != Disconnected && m_state != Error
        && (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0))
        scheduleTurn();
}

void LDAPClientImpl::onNewLDAPMessage(const LDAPMessage &message)
{
    if (message.m_type != LDAPMessage::BindResponseType)
        return;
    // The cast relies on createFromByteArray() building an LDAPMessageBindResponse for this type
    // number.
    const LdapResult &result = static_cast<const LDAPMessageBindResponse &>(message).m_result;
    // Any code other than Success counts as a failed bind. bind() does nothing in BindFailed, so
    // another try needs a new connection.
    if (result.m_code != LdapResultCode::Success) {
        qDebug().noquote() << "LDAP bind error, result:" << result.toString();
        setState(BindFailed);
    } else {
        setState(Bound);
    }
}

} // namespace ldap_impl
