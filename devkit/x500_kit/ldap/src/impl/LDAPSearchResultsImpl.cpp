#include "impl/LDAPSearchResultsImpl.h"

#include "impl/LDAPClientImpl.h"
#include "impl/LDAPMessageSearchResultDone.h"
#include "impl/LDAPMessageSearchResultEntry.h"

namespace ldap_impl {

LDAPSearchResultsImpl::LDAPSearchResultsImpl(
    LDAPClientImpl *client, qint32 messageId, const LdapSearchOptions &options)
    : LdapSearchResults(options, client)
    , m_client(client)
    , m_messageId(messageId)
{
    QObject::connect(client, &LdapClient::stateChanged, this, &LDAPSearchResultsImpl::onClientStateChanged);
    QObject::connect(client, &LDAPClientImpl::newLDAPMessage, this, &LDAPSearchResultsImpl::onNewLDAPMessage);
}

LdapClient *LDAPSearchResultsImpl::client() const
{
    return m_client;
}

const LdapSearchResults::State &LDAPSearchResultsImpl::state() const
{
    return m_state;
}

const QList<LdapEntry> &LDAPSearchResultsImpl::entries() const
{
    return m_entries;
}

const LdapResult &LDAPSearchResultsImpl::result() const
{
    return m_result;
}

void LDAPSearchResultsImpl::onClientStateChanged()
{
    if (m_state != InProgress)
        return;
    const LdapClient::State clientState = m_client->state();
    if (clientState == LdapClient::Disconnected || clientState == LdapClient::BindFailed
        || clientState == LdapClient::Error) {
        m_state = Failed;
        emit stateChanged();
    }
}

void LDAPSearchResultsImpl::onNewLDAPMessage(const LDAPMessage &message)
{
    if (message.m_messageId != m_messageId)
        return;
    if (message.m_type == LDAPMessage::SearchResultEntryType) {
        m_entries.append(static_cast<const LDAPMessageSearchResultEntry &>(message).m_entry);
    } else if (message.m_type == LDAPMessage::SearchResultDoneType) {
        m_result = static_cast<const LDAPMessageSearchResultDone &>(message).m_result;
        if (m_state != Done) {
            m_state = Done;
            emit stateChanged();
        }
    }
}

} // namespace ldap_impl
