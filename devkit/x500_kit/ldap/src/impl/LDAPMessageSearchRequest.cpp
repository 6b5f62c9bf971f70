/*
 * Encodes a search as the elements of a SearchRequest in protocol order. The filter is checked
 * before anything is appended, so the list comes out either complete or empty.
 */
#include "impl/LDAPMessageSearchRequest.h"

#include "LdapSearchEqualityMatchFilter.h"
#include "LdapSearchPresentFilter.h"

namespace ldap_impl {

LDAPMessageSearchRequest::LDAPMessageSearchRequest(qint32 messageId, const LdapSearchOptions &options)
    : LDAPMessage(SearchRequestType, messageId)
    , m_options(options)
{ }

LDAPMessageSearchRequest::~LDAPMessageSearchRequest() = default;

Asn1ArgList LDAPMessageSearchRequest::protocolOpArgs() const
{
    const LdapSearchFilter *filter = m_options.m_filter.data();
    // The casts below rest on this test: past it the type is one of two, so the else branch means
    // a present filter.
    if (filter == nullptr
        || (filter->m_type != LdapSearchFilter::EqualityMatchType
            && filter->m_type != LdapSearchFilter::PresentType))
        return Asn1ArgList();

    Asn1ArgList args;
    args.appendOctetString(m_options.m_baseDn);
    args.appendEnumerated(m_options.m_scope);
    args.appendEnumerated(m_options.m_derefAliases);
    args.appendInteger(m_options.m_sizeLimit);
    args.appendInteger(m_options.m_timeLimit);
    args.appendBoolean(m_options.m_typesOnly);
    if (filter->m_type == LdapSearchFilter::EqualityMatchType) {
        const auto *equality = static_cast<const LdapSearchEqualityMatchFilter *>(filter);
        Asn1ArgList assertion;
        assertion.appendOctetString(equality->m_attribute);
        assertion.appendOctetString(equality->m_value);
        // The filter's type doubles as the context tag, so its value must be the protocol's number
        // for that choice, 3 for an equality match.
        args.appendContextConstructed(LdapSearchFilter::EqualityMatchType, assertion);
    } else {
        args.appendContextPrimitive(
            LdapSearchFilter::PresentType, static_cast<const LdapSearchPresentFilter *>(filter)->m_attribute);
    }
    // Without attributes an empty SEQUENCE is still appended, which asks for all user attributes.
    Asn1ArgList attributes;
    for (const QString &attribute : m_options.m_attributes)
        attributes.appendOctetString(attribute);
    args.appendSequence(attributes);
    return args;
}

} // namespace ldap_impl
