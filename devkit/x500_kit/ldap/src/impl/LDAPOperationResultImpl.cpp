/*
 * Tracks one pending request. It hears each message of the client, picks the response with its own
 * id, stores the result and moves from InProgress to Done; a lost connection or bind moves it to
 * Failed instead.
 */
#include "impl/LDAPOperationResultImpl.h"

#include "impl/LDAPClientImpl.h"
#include "impl/LDAPMessageResultResponse.h"

namespace ldap_impl {

LDAPOperationResultImpl::LDAPOperationResultImpl(LDAPClientImpl *client, qint32 messageId)
    : LdapOperationResult(client)
    , m_client(client)
    , m_messageId(messageId)
{
    QObject::connect(client, &LdapClient::stateChanged, this, &LDAPOperationResultImpl::onClientStateChanged);
    QObject::connect(
        client, &LDAPClientImpl::newLDAPMessage, this, &LDAPOperationResultImpl::onNewLDAPMessage);
}

LdapClient *LDAPOperationResultImpl::client() const
{
    return m_client;
}

const LdapOperationResult::State &LDAPOperationResultImpl::state() const
{
    return m_state;
}

const LdapResult &LDAPOperationResultImpl::result() const
{
    return m_result;
}

void LDAPOperationResultImpl::onClientStateChanged()
{
    // Only a pending operation can fail; a finished one keeps its state when the client goes down
    // later.
    if (m_state != InProgress)
        return;
    const LdapClient::State clientState = m_client->state();
    if (clientState == LdapClient::Disconnected || clientState == LdapClient::BindFailed
        || clientState == LdapClient::Error) {
        m_state = Failed;
        emit stateChanged();
    }
}

void LDAPOperationResultImpl::onNewLDAPMessage(const LDAPMessage &message)
{
    if (message.m_messageId != m_messageId)
        return;
    // The cast below needs a message of the result class, so other types that carry the id are
    // left alone.
    switch (message.m_type) {
    case LDAPMessage::ModifyResponseType:
    case LDAPMessage::AddResponseType:
    case LDAPMessage::DeleteResponseType:
    case LDAPMessage::ModifyDNResponseType:
    case LDAPMessage::CompareResponseType:
        break;
    default:
        return;
    }
    // A repeated response replaces the result without a signal, while one that arrives after
    // Failed still leads to Done with a signal.
    m_result = static_cast<const LDAPMessageResultResponse &>(message).m_result;
    if (m_state != Done) {
        m_state = Done;
        emit stateChanged();
    }
}

} // namespace ldap_impl
