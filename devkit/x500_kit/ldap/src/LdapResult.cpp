/*
 * Builds non-null results and formats them as one line. The text omits m_isNull, so a null result
 * reads like code Other.
 */
#include "LdapResult.h"

LdapResult::LdapResult(LdapResultCode code, const QString &dn, const QString &diagnosticMessage)
    : m_isNull(false)
    , m_code(code)
    , m_dn(dn)
    , m_diagnosticMessage(diagnosticMessage)
{ }

QString LdapResult::toString() const
{
    return QStringLiteral("m_code=") + m_code.toString() + QStringLiteral(", m_dn=") + m_dn
        + QStringLiteral(", m_diagnosticMessage=") + m_diagnosticMessage;
}
