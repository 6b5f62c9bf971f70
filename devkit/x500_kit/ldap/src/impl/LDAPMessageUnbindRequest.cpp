/*
 * Asks the server to end the session; the operation has no content, so its tag is built as
 * primitive and its element list is empty.
 */
#include "impl/LDAPMessageUnbindRequest.h"

namespace ldap_impl {

LDAPMessageUnbindRequest::LDAPMessageUnbindRequest(qint32 messageId)
    : LDAPMessage(UnbindRequestType, messageId)
{ }

LDAPMessageUnbindRequest::~LDAPMessageUnbindRequest() = default;

Asn1Tag LDAPMessageUnbindRequest::protocolOpTag() const
{
    return Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Primitive, quint32(m_type));
}

Asn1ArgList LDAPMessageUnbindRequest::protocolOpArgs() const
{
    return Asn1ArgList();
}

} // namespace ldap_impl
