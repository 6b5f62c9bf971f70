/*
 * Translates between lists of ASN.1 elements and the LDAP value classes. Decoding an entry or
 * attribute is all or nothing: one broken value makes its attribute null, which makes the entry
 * null, so a caller tests m_isNull and never gets a part of an entry.
 */
#include "impl/LDAPUtils.h"

#include "Asn1ArgList.h"

#include <QDebug>

#include <utility>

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
    // The return value is not needed: code holds Other beforehand, and a number such as 4096
    // leaves it so.
    LdapResultCode::fromInt(codeNumber, &code);
    return LdapResult(code, dn, diagnosticMessage);
}

LdapEntry LDAPUtils::asn1ArgsToLDAPEntry(const Asn1ArgList &args)
{
    QString dn;
    Asn1ArgList attributeList;
    if (!args.getOctetString(0, &dn) || !args.getSequence(1, &attributeList))
        return LdapEntry();
    QList<LdapAttribute> attributes;
    attributes.reserve(attributeList.size());
    // With an empty list the loop does not run, and the entry has a DN and no attributes.
    for (qint64 i = 0; i < attributeList.size(); ++i) {
        Asn1ArgList attributeArgs;
        if (!attributeList.getSequence(i, &attributeArgs))
            return LdapEntry();
        LdapAttribute attribute = asn1ArgsToLDAPAttribute(attributeArgs);
        if (attribute.m_isNull)
            return LdapEntry();
        attributes.append(std::move(attribute));
    }
    return LdapEntry(dn, attributes);
}

LdapAttribute LDAPUtils::asn1ArgsToLDAPAttribute(const Asn1ArgList &args)
{
    QString name;
    Asn1ArgList valueList;
    if (!args.getOctetString(0, &name) || !args.getSet(1, &valueList))
        return LdapAttribute();
    QList<QByteArray> values;
    values.reserve(valueList.size());
    for (qint64 i = 0; i < valueList.size(); ++i) {
        // Values are read as raw octets, not as text, since an attribute may hold binary data.
        QByteArray value;
        if (!valueList.getOctetString(i, &value))
            return LdapAttribute();
        values.append(std::move(value));
    }
    return LdapAttribute(name, values);
}

Asn1ArgList LDAPUtils::ldapAttributeToAsn1Args(const LdapAttribute &attribute)
{
    // The values are gathered in a list of their own because the SET is one single element behind
    // the name. An attribute without values gives an empty SET.
    Asn1ArgList values;
    for (const QByteArray &value : attribute.m_values)
        values.appendOctetString(value);
    Asn1ArgList args;
    args.appendOctetString(attribute.m_name);
    args.appendSet(values);
    return args;
}

} // namespace ldap_impl
