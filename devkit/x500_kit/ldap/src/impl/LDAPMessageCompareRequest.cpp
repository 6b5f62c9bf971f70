/*
 * Builds the arguments of a compare request, which the base class wraps.
 */
#include "impl/LDAPMessageCompareRequest.h"

namespace ldap_impl {

LDAPMessageCompareRequest::LDAPMessageCompareRequest(
    qint32 messageId, const QString &dn, const QString &attribute, const QByteArray &value)
    : LDAPMessage(CompareRequestType, messageId)
    , m_dn(dn)
    , m_attribute(attribute)
    , m_value(value)
{ }

LDAPMessageCompareRequest::~LDAPMessageCompareRequest() = default;

Asn1ArgList LDAPMessageCompareRequest::protocolOpArgs() const
{
    // Attribute and value form a nested SEQUENCE after the DN. The value is held as bytes, so
    // binary values need no text conversion.
    Asn1ArgList assertion;
    assertion.appendOctetString(m_attribute);
    assertion.appendOctetString(m_value);
    Asn1ArgList args;
    args.appendOctetString(m_dn);
    args.appendSequence(assertion);
    return args;
}

} // namespace ldap_impl
