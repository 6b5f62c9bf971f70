#pragma once

#include "LdapAttribute.h"
#include "impl/LDAPMessage.h"

#include <QList>
#include <QString>

namespace ldap_impl {

// An AddRequest: the DN of the new entry and its attributes in order.
class LDAPMessageAddRequest : public LDAPMessage
{
public:
    LDAPMessageAddRequest(qint32 messageId, const QString &dn, const QList<LdapAttribute> &attributes);
    ~LDAPMessageAddRequest() override;

    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
    QList<LdapAttribute> m_attributes;
};

} // namespace ldap_impl
