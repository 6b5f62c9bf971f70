#pragma once

#include "LdapOperationResult.h"

namespace ldap_impl {

class LDAPClientImpl;
class LDAPMessage;

// Waits for the response of one add, delete, modify, modify-DN or compare request.
class LDAPOperationResultImpl : public LdapOperationResult
{
    Q_OBJECT

public:
    LDAPOperationResultImpl(LDAPClientImpl *client, qint32 messageId);

    LdapClient *client() const override;
    const State &state() const override;
    const LdapResult &result() const override;

private slots:
    void onClientStateChanged();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage &message);

private:
    LDAPClientImpl *m_client;
    State m_state = InProgress;
    qint32 m_messageId;
    LdapResult m_result;
};

} // namespace ldap_impl
