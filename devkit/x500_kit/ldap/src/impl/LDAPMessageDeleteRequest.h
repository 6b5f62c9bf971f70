#pragma once

#include "impl/LDAPMessage.h"

#include <QString>

namespace ldap_impl {

// A DelRequest: [APPLICATION 10] LDAPDN, primitive, the DN's octets as its content.
class LDAPMessageDeleteRequest : public LDAPMessage
{
public:
    LDAPMessageDeleteRequest(qint32 messageId, const QString &dn);
    ~LDAPMessageDeleteRequest() override;

    QByteArray toByteArray() const override;
    Asn1Tag protocolOpTag() const override;
    // The DN as an OCTET STRING; toByteArray writes its content under the primitive tag.
    Asn1ArgList protocolOpArgs() const override;

    QString m_dn;
};

} // namespace ldap_impl
