#pragma once

#include "impl/LDAPMessage.h"

#include <QByteArray>
#include <QString>

namespace ldap_impl {

// A CompareRequest: the DN and the assertion (attribute description, value).
class LDAPMessageCompareRequest : public LDAPMessage
{
public:
    LDAPMessageCompareRequest(
        qint32 messageId, const QString &dn, const QString &attribute, const QByteArray &value);
    ~LDAPMessageCompareRequest() override;

    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
    QString m_attribute;
    QByteArray m_value;
};

} // namespace ldap_impl
