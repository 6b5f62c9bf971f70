/*
 * Maintains a table from user property keys to LDAP attribute names and converts it to bytes and
 * text. The constructor gives each supported key an empty entry; defaultMapping and fromByteArray
 * start from that table and overwrite entries through setAttributeName. A supported key that is
 * absent from the bytes therefore still has an entry, with an empty name.
 */
#include "DirectoryFieldMapping.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

DirectoryFieldMapping::DirectoryFieldMapping()
{
    // Entries are created even though their names are empty because equality compares the maps: a
    // missing entry and an empty one would differ there, while attributeName returns an empty
    // string for both.
    for (const UserPropertyKey &key : supportedKeys()) {
        m_attributeNamesByKey.insert(key.value(), QString());
    }
}

DirectoryFieldMapping DirectoryFieldMapping::defaultMapping()
{
    DirectoryFieldMapping mapping;
    mapping.setAttributeName(UserPropertyKey::FirstName, QStringLiteral("givenName"));
    mapping.setAttributeName(UserPropertyKey::MiddleName, QStringLiteral("initials"));
    mapping.setAttributeName(UserPropertyKey::LastName, QStringLiteral("sn"));
    // Title stays unmapped; the LDAP attribute called title holds a person's job title and so
    // feeds JobTitle below.
    mapping.setAttributeName(UserPropertyKey::Title, QString());
    mapping.setAttributeName(UserPropertyKey::UserAvatar, QStringLiteral("thumbnailPhoto"));
    mapping.setAttributeName(UserPropertyKey::Nickname, QStringLiteral("displayName"));
    mapping.setAttributeName(UserPropertyKey::DateOfBirth, QString());
    mapping.setAttributeName(UserPropertyKey::JobTitle, QStringLiteral("title"));
    mapping.setAttributeName(UserPropertyKey::JobDepartment, QStringLiteral("department"));
    mapping.setAttributeName(UserPropertyKey::JobDescription, QString());
    mapping.setAttributeName(UserPropertyKey::PhoneNumbers, QStringLiteral("telephoneNumber"));
    mapping.setAttributeName(UserPropertyKey::EmailAddresses, QStringLiteral("mail"));
    mapping.setAttributeName(UserPropertyKey::SocialProfileUrls, QString());
    mapping.setAttributeName(UserPropertyKey::PostalAddresses, QStringLiteral("streetAddress"));
    return mapping;
}

const QList<UserPropertyKey> &DirectoryFieldMapping::supportedKeys()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    // This order does not affect the bytes, which follow the numeric keys. A key added here also
    // gets an empty entry in each new mapping.
    static const QList<UserPropertyKey> keys = {
        UserPropertyKey::FirstName,
        UserPropertyKey::MiddleName,
        UserPropertyKey::LastName,
        UserPropertyKey::Title,
        UserPropertyKey::UserAvatar,
        UserPropertyKey::Nickname,
        UserPropertyKey::DateOfBirth,
        UserPropertyKey::JobTitle,
        UserPropertyKey::JobDepartment,
        UserPropertyKey::JobDescription,
        UserPropertyKey::PhoneNumbers,
        UserPropertyKey::EmailAddresses,
        UserPropertyKey::SocialProfileUrls,
        UserPropertyKey::PostalAddresses,
    };
    return keys;
}

QString DirectoryFieldMapping::attributeName(const UserPropertyKey &key) const
{
    return m_attributeNamesByKey.value(key.value());
}

void DirectoryFieldMapping::setAttributeName(const UserPropertyKey &key, const QString &attributeName)
{
    // Replaces the entry of the key. A key outside supportedKeys is accepted as well and is then
    // written out with the others.
    m_attributeNamesByKey.insert(key.value(), attributeName);
}

QByteArray DirectoryFieldMapping::toByteArray() const
{
    ArgList args;
    // The map iterates by ascending key, so the order in which names were set does not influence
    // the order of the pairs.
    for (auto it = m_attributeNamesByKey.cbegin(); it != m_attributeNamesByKey.cend(); ++it) {
        args.appendInt16(it.key());
        args.appendString(it.value());
    }
    return args.toByteArray();
}

DirectoryFieldMapping DirectoryFieldMapping::fromByteArray(const QByteArray &data)
{
    DirectoryFieldMapping mapping;
    ArgReader reader(data);
    // No count precedes the pairs, so they are read until the data ends. If a key occurs twice,
    // the later name wins.
    while (reader.hasNext()) {
        const qint16 keyValue = reader.readInt16();
        const QString attributeName = reader.readString();
        // Checked before the pair is stored, so a key whose name could not be read does not enter
        // the mapping.
        if (reader.hasError()) {
            break;
        }
        mapping.setAttributeName(UserPropertyKey::fromInt(keyValue), attributeName);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        // A fresh mapping is returned in place of the partly filled one: three good pairs followed
        // by a broken fourth give only empty names, not three names.
        return DirectoryFieldMapping();
    }
    return mapping;
}

QString DirectoryFieldMapping::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("DirectoryFieldMapping::toString")),
        QString());
    for (auto it = m_attributeNamesByKey.cbegin(); it != m_attributeNamesByKey.cend(); ++it) {
        builder.add(UserPropertyKey::fromInt(it.key()).name(), it.value());
    }
    return builder.toString();
}
