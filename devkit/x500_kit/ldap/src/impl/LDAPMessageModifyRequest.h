#pragma once

#include "LdapModifyOption.h"
#include "impl/LDAPMessage.h"

#include <QList>
#include <QString>

namespace ldap_impl {

// A ModifyRequest: the DN and the changes in order.
class LDAPMessageModifyRequest : public LDAPMessage
{
public:
    LDAPMessageModifyRequest(qint32 messageId, const QString &dn, const QList<LdapModifyOption> &changes);
    ~LDAPMessageModifyRequest() override;

    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
    QList<LdapModifyOption> m_changes;
};

} // namespace ldap_impl
