#pragma once

#include "LdapClient.h"
#include "impl/LDAPMessage.h"
#include "impl/LDAPSearchResultsImpl.h"

#include <QByteArray>

namespace ldap_impl {

class LDAPSocket;

// The LDAP client: owns the socket, keeps the state, numbers and writes the requests, cuts
// the received octets into messages and hands each decoded response to newLDAPMessage, one
// per event-loop turn. It handles Bind responses itself; the result objects pick up the
// responses of their own message id.
class LDAPClientImpl : public LdapClient
{
    Q_OBJECT

public:
    explicit LDAPClientImpl(QObject *parent);
    ~LDAPClientImpl() override;

    void connect(const QString &host, unsigned short port, bool useSsl) override;
    void bind(const QString &dn, const QString &password) override;
    void unbind() override;
    LdapSearchResults *search(const LdapSearchOptions &options) override;
    LdapOperationResult *add(const QString &dn, const QList<LdapAttribute> &attributes) override;
    LdapOperationResult *remove(const QString &dn) override;
    LdapOperationResult *compare(
        const QString &dn, const QString &attribute, const QByteArray &value) override;
    LdapOperationResult *modifyDN(
        const QString &dn, const QString &newRdn, bool deleteOldRdn, const QString &newSuperior) override;
    LdapOperationResult *modify(const QString &dn, const QList<LdapModifyOption> &changes) override;
    State state() const override;

    // Octets taken from the socket at a time; the socket itself buffers no more than this,
    // so a peer that sends faster than the client handles messages is held back by TCP.
    static constexpr qint64 ReadChunkSize = 64 * 1024;

    // The bound on the connection set-up, TLS handshake included, for the next connect.
    void setConnectTimeout(int milliseconds);
    // The received octets the client holds and has not handed out yet, its socket's
    // included.
    qint64 bufferedOctets() const;
    // Asks the server to stop an operation under way (no answer comes); only while Bound.
    void abandon(qint32 messageId);
    // The bounds of the answer of each later search.
    void setSearchLimits(const LDAPSearchResultsImpl::Limits &limits);
    // A password bound over a connection without TLS is warned about once per process; this
    // arms that warning again.
    static void rearmPlainPasswordWarning();

signals:
    // Every decoded response; the reference is valid during the emission only.
    void newLDAPMessage(const ldap_impl::LDAPMessage &message);

private slots:
    void onSocketReady();
    void onSocketError();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage &message);
    void onScheduledTurn();
    void onUnauthenticatedBindRefused();

private:
    void setState(State state);
    // Numbers the request, wraps it and writes it in one write; returns its message id.
    qint32 send(const LDAPMessage &request);
    qint32 takeMessageId();
    // Reads from the socket only while the buffer holds no complete message, cuts and hands
    // out at most one message, then schedules the next turn while octets remain.
    void handleOneMessage();
    void scheduleTurn();
    // Moves to Error for a stream that cannot be read on, and drops the connection.
    void failStream(const QString &reason);
    // Error, with every signal of the socket cut off and the buffer dropped.
    void enterError();

    State m_state = Disconnected;
    LDAPSocket *m_socket = nullptr;
    QByteArray m_buffer;
    qint32 m_nextMessageId = 1;
    int m_connectTimeoutMs;
    bool m_turnScheduled = false;
    bool m_isEncrypted = false;
    LDAPSearchResultsImpl::Limits m_searchLimits;
};

} // namespace ldap_impl
