#pragma once

#include "impl/LDAPMessage.h"

#include <QString>

namespace ldap_impl {

// A BindRequest with simple authentication: version 3, the DN, the password as [0].
class LDAPMessageBindRequest : public LDAPMessage
{
public:
    LDAPMessageBindRequest(qint32 messageId, const QString &dn, const QString &password);
    ~LDAPMessageBindRequest() override;

    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
    QString m_password;
};

} // namespace ldap_impl
