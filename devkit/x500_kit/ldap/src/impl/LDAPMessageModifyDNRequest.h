#pragma once

#include "impl/LDAPMessage.h"

#include <QString>

namespace ldap_impl {

// A ModifyDNRequest: the DN, the new RDN, whether the old RDN's values go, and the new
// superior as [0] when it is not empty.
class LDAPMessageModifyDNRequest : public LDAPMessage
{
public:
    LDAPMessageModifyDNRequest(qint32 messageId, const QString &dn, const QString &newRdn, bool deleteOldRdn,
        const QString &newSuperior);
    ~LDAPMessageModifyDNRequest() override;

    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
    QString m_newRdn;
    bool m_deleteOldRdn = false;
    QString m_newSuperior;
};

} // namespace ldap_impl
