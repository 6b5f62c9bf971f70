#include "impl/LDAPUtils.h"

#include "Asn1ArgList.h"

#include <QDebug>

namespace ldap_impl {

LdapResult LDAPUtils::asn1ArgsToLDAPResult(const Asn1ArgList &args)
{
    qint32 codeNumber = 0;
    QString dn;
    QString diagnosticMessage;
    if (!args.getEnumerated(0, &codeNumber) || !args.getOctetString(1, &dn)
        || !args.getOctetString(2, &diagnosticMessage)) {
        qCritical() << "Wrong args.";
        return LdapResult();
    }
    // A code outside the standard (fromInt logs it) stays Other.
    LdapResultCode code = LdapResultCode::Other;
    LdapResultCode::fromInt(codeNumber, &code);
    return LdapResult(code, dn, diagnosticMessage);
}

} // namespace ldap_impl
