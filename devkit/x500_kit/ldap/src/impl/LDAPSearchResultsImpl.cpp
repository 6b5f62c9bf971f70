/*
 * Collects the answer of one search from the client's message signal, matched by message id.
 * Entries are added to the list until a SearchResultDone brings the result, a limit is passed or
 * the client fails. m_octets grows along with m_entries and is what the octet limit is tested
 * against; m_isAtLimit closes the search to later messages.
 */
#include "impl/LDAPSearchResultsImpl.h"

#include "impl/LDAPClientImpl.h"
#include "impl/LDAPMessageSearchResultDone.h"
#include "impl/LDAPMessageSearchResultEntry.h"

#include <QDebug>

namespace ldap_impl {

LDAPSearchResultsImpl::LDAPSearchResultsImpl(
    LDAPClientImpl *client, qint32 messageId, const LdapSearchOptions &options, const Limits &limits)
    : LdapSearchResults(options, client)
    , m_client(client)
    , m_messageId(messageId)
    , m_limits(limits)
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
    // Only a running search can fail. The entries collected so far stay readable, and the result
    // stays null.
    if (m_state != InProgress)
        return;
    const LdapClient::State clientState = m_client->state();
    if (clientState == LdapClient::Disconnected || clientState == LdapClient::BindFailed
        || clientState == LdapClient::Error) {
        m_state = Failed;
        emit stateChanged();
    }
}

// Counts two octets for each UTF-16 unit of the DN and the names, plus the raw size of the values.
// DN uid=a,o=x with name uid and value a gives 18 + 6 + 1 = 25.
qint64 LDAPSearchResultsImpl::entryOctets(const LdapEntry &entry)
{
    qint64 octets = entry.m_dn.size() * qint64(sizeof(QChar));
    for (const LdapAttribute &attribute : entry.m_attributes) {
        octets += attribute.m_name.size() * qint64(sizeof(QChar));
        for (const QByteArray &value : attribute.m_values)
            octets += value.size();
    }
    return octets;
}

void LDAPSearchResultsImpl::endAtLimit()
{
    qWarning().noquote().nospace() << "LDAP search under " << m_searchOptions.m_baseDn << " ended after "
                                   << m_entries.size() << " entries (" << m_octets
                                   << " octets): the answer passes the client's limit of "
                                   << m_limits.m_maxEntries << " entries or " << m_limits.m_maxOctets
                                   << " octets";
    m_result = LdapResult(LdapResultCode::SizeLimitExceeded, QString(),
        QStringLiteral("The answer passes the client's limit of entries or octets"));
    // Set before the client is called and the signal goes out, so that whatever either sets off
    // meets a closed search.
    m_isAtLimit = true;
    // The server is asked to stop; what it sent meanwhile is read and dropped.
    m_client->abandon(m_messageId);
    // The search may be Done already, because entries that arrive after its SearchResultDone count
    // too; then the result changes without a signal.
    if (m_state != Done) {
        m_state = Done;
        emit stateChanged();
    }
}

void LDAPSearchResultsImpl::onNewLDAPMessage(const LDAPMessage &message)
{
    if (message.m_messageId != m_messageId)
        return;
    if (message.m_type == LDAPMessage::SearchResultEntryType) {
        if (m_isAtLimit)
            return;
        const LdapEntry &entry = static_cast<const LDAPMessageSearchResultEntry &>(message).m_entry;
        const qint64 octets = entryOctets(entry);
        // Tested before the entry is added, so neither limit is ever passed by what is kept: with
        // a maximum of 2, the third entry ends the search. An entry that lands exactly on the
        // octet limit is kept.
        if (m_entries.size() >= m_limits.m_maxEntries || m_octets + octets > m_limits.m_maxOctets) {
            endAtLimit();
            return;
        }
        m_entries.append(entry);
        m_octets += octets;
    } else if (message.m_type == LDAPMessage::SearchResultDoneType) {
        // The server's own result must not replace SizeLimitExceeded.
        if (m_isAtLimit)
            return;
        m_result = static_cast<const LDAPMessageSearchResultDone &>(message).m_result;
        if (m_state != Done) {
            m_state = Done;
            emit stateChanged();
        }
    }
}

} // namespace ldap_impl
