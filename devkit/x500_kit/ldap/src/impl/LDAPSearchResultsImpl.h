#pragma once

#include "LdapSearchResults.h"

namespace ldap_impl {

class LDAPClientImpl;
class LDAPMessage;

// Collects the entries and the SearchResultDone of one search from the client's messages.
class LDAPSearchResultsImpl : public LdapSearchResults
{
    Q_OBJECT

public:
    LDAPSearchResultsImpl(LDAPClientImpl *client, qint32 messageId, const LdapSearchOptions &options);

    LdapClient *client() const override;
    const State &state() const override;
    const QList<LdapEntry> &entries() const override;
    const LdapResult &result() const override;

private slots:
    void onClientStateChanged();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage &message);

private:
    LDAPClientImpl *m_client;
    State m_state = InProgress;
    qint32 m_messageId;
    QList<LdapEntry> m_entries;
    LdapResult m_result;
};

} // namespace ldap_impl
