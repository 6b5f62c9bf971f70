/*
 * Decodes the result first and fills in type and id when that worked; otherwise the null defaults
 * stay, so the message matches no waiting operation.
 */
#include "impl/LDAPMessageResultResponse.h"

#include "impl/LDAPUtils.h"

namespace ldap_impl {

LDAPMessageResultResponse::LDAPMessageResultResponse(qint32 type, qint32 messageId, const Asn1ArgList &args)
    : m_result(LDAPUtils::asn1ArgsToLDAPResult(args))
{
    if (!m_result.m_isNull) {
        m_isNull = false;
        m_type = type;
        m_messageId = messageId;
    }
}

LDAPMessageResultResponse::~LDAPMessageResultResponse() = default;

Asn1ArgList LDAPMessageResultResponse::protocolOpArgs() const
{
    return Asn1ArgList();
}

} // namespace ldap_impl
