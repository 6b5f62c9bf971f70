#pragma once

#include "LdapSearchResults.h"

namespace ldap_impl {

class LDAPClientImpl;
class LDAPMessage;

// Collects the entries and the SearchResultDone of one search from the client's messages.
// A search holds a bounded number of entries and octets: an answer that passes either bound
// ends the search as Done with SizeLimitExceeded and the entries kept so far, and later
// messages of the search are dropped.
class LDAPSearchResultsImpl : public LdapSearchResults
{
    Q_OBJECT

public:
    struct Limits
    {
        qsizetype m_maxEntries = 100000;
        // Counted as the octets of the entries' DNs, attribute names and values.
        qint64 m_maxOctets = qint64(256) * 1024 * 1024;
    };

    LDAPSearchResultsImpl(
        LDAPClientImpl *client, qint32 messageId, const LdapSearchOptions &options, const Limits &limits);

    LdapClient *client() const override;
    const State &state() const override;
    const QList<LdapEntry> &entries() const override;
    const LdapResult &result() const override;

private slots:
    void onClientStateChanged();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage &message);

private:
    static qint64 entryOctets(const LdapEntry &entry);
    void endAtLimit();

    LDAPClientImpl *m_client;
    State m_state = InProgress;
    qint32 m_messageId;
    QList<LdapEntry> m_entries;
    LdapResult m_result;
    Limits m_limits;
    qint64 m_octets = 0;
    // The answer passed a limit: the search is over for good.
    bool m_isAtLimit = false;
};

} // namespace ldap_impl
