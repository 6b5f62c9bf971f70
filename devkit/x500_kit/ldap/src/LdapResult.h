#pragma once

#include "LdapResultCode.h"

#include <QString>

// The LDAPResult that ends an LDAP operation (RFC 4511, section 4.1.9): the result code,
// the matched DN and the server's diagnostic message. Referral URIs are not kept.
class LdapResult
{
public:
    // A null result, with code Other (80) and empty texts: what a failed decoding gives.
    LdapResult() = default;
    LdapResult(LdapResultCode code, const QString &dn, const QString &diagnosticMessage);

    // "m_code=InvalidCredentials (49), m_dn=, m_diagnosticMessage=..." without a class name.
    QString toString() const;

    bool m_isNull = true;
    LdapResultCode m_code;
    QString m_dn;
    QString m_diagnosticMessage;
};
