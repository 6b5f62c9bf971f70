/*
 * Turns the attributes of one directory entry into a local user account and its picture. The
 * account is written first, because the picture is stored under the user id, which a new user only
 * has once it is created. The field mapping in the current options decides which attribute feeds
 * which property, and the list of attributes to request from the server is built from the same
 * mapping. Both steps compare with what is stored before they write, so that repeated passes over
 * an unchanged entry cause no updates.
 */
#include "directory/DirectoryServerUserSynchronizerUtil.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "UserPicture.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"
#include "UserPropertyKey.h"
#include "input_validators/UserNameInputValidator.h"

#include <QDateTime>
#include <QDebug>

DirectoryServerUserSynchronizerUtil::DirectoryServerUserSynchronizerUtil(Engine *engine,
    const QString &userName, const QString &passwordHash, const QList<LdapAttribute> &attributes)
    : m_engine(engine)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_attributes(attributes)
{ }

// False means that the name was refused and nothing was written. True means only that both steps
// ran: neither reports whether the engines accepted the changes.
bool DirectoryServerUserSynchronizerUtil::sync()
{
    if (!UserNameInputValidator().validate(m_userName).isValid()) {
        qWarning().noquote()
            << QStringLiteral("Can't synchronize User from Directory Server due to unsupported Sorbel user "
                              "name (validation failure), userName: ")
                + m_userName;
        return false;
    }
    createOrUpdateUser();
    updateUserPicture();
    return true;
}

// The user-name attribute comes first, then the attribute of each mapped property; unmapped ones
// are skipped. With "uid" as user-name attribute and only the first name mapped, to "givenName",
// the list is uid, givenName. A name used twice is listed twice.
QStringList DirectoryServerUserSynchronizerUtil::requestedAttributeNames(Engine *engine)
{
    const DirectoryServerOptions options = engine->serverPropertyEngine()->directoryServerOptions();
    QStringList names {options.attrNameForUserAuth()};
    for (const UserPropertyKey &key : UserPropertyKey::allValues()) {
        const QString name = options.fieldMapping().attributeName(key);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Tries the ISO form, then RFC 2822, then the first eight bytes as yyyyMMdd. The last covers
// directory timestamps: "19800215000000Z" is cut to "19800215" and gives 15 February 1980. An
// empty or unreadable value gives an invalid date, which the caller stores as it is.
QDate DirectoryServerUserSynchronizerUtil::parseDateOfBirth(const QByteArray &value)
{
    const QString text = QString::fromUtf8(value);
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::RFC2822Date);
    if (!date.isValid())
        date = QDate::fromString(QString::fromUtf8(value.left(8)), QStringLiteral("yyyyMMdd"));
    return date;
}

// Names must match exactly, letter case included, and the first match wins. An absent attribute
// and one without values both give an empty list, so callers cannot tell them apart.
QList<QByteArray> DirectoryServerUserSynchronizerUtil::attributeValues(const QString &attributeName) const
{
    for (const LdapAttribute &attribute : m_attributes) {
        if (attribute.m_name == attributeName)
            return attribute.m_values;
    }
    return {};
}

// Starts from the stored properties, so whatever is not mapped keeps its value. A mapped property
// follows the directory even when the entry lacks the attribute: a stored job title becomes empty
// if its attribute is gone.
UserProperties DirectoryServerUserSynchronizerUtil::createUserProperties(const User &storedUser) const
{
    UserProperties properties = storedUser.isNull() ? UserProperties() : storedUser.properties();
    const DirectoryFieldMapping mapping
        = m_engine->serverPropertyEngine()->directoryServerOptions().fieldMapping();
    for (const UserPropertyKey &key : UserPropertyKey::allValues()) {
        const QString attributeName = mapping.attributeName(key);
        if (attributeName.isEmpty())
            continue;
        const QList<QByteArray> values = attributeValues(attributeName);
        // Single-valued properties take the first value and ignore the rest; the list properties
        // below take them all.
        const QByteArray first = values.isEmpty() ? QByteArray() : values.first();
        const QString firstText = QString::fromUtf8(first);
        switch (key.value()) {
        case UserPropertyKey::Title:
            properties.m_title = firstText;
            break;
        case UserPropertyKey::FirstName:
            properties.m_firstName = firstText;
            break;
        case UserPropertyKey::MiddleName:
            properties.m_middleName = firstText;
            break;
        case UserPropertyKey::LastName:
            properties.m_lastName = firstText;
            break;
        case UserPropertyKey::Nickname:
            properties.m_nickname = firstText;
            break;
        case UserPropertyKey::DateOfBirth:
            properties.m_dateOfBirth = parseDateOfBirth(first);
            break;
        case UserPropertyKey::JobTitle:
            properties.m_jobTitle = firstText;
            break;
        case UserPropertyKey::JobDepartment:
            properties.m_jobDepartment = firstText;
            break;
        case UserPropertyKey::JobDescription:
            properties.m_jobDescription = firstText;
            break;
        case UserPropertyKey::PhoneNumbers:
            properties.m_phoneNumbers = utf8ListToStringList(values);
            break;
        case UserPropertyKey::EmailAddresses:
            properties.setEmailAddress(firstText);
            break;
        case UserPropertyKey::SocialProfileUrls:
            properties.m_socialProfileUrls = utf8ListToStringList(values);
            break;
        case UserPropertyKey::PostalAddresses:
            properties.m_postalAddresses = utf8ListToStringList(values);
            break;
        case UserPropertyKey::Undefined:
        case UserPropertyKey::PersonalGlobalPermissions:
        case UserPropertyKey::IsUserForcedToChangeItsPassword:
        case UserPropertyKey::IsUserFromDirectoryServer:
        case UserPropertyKey::UserAvatar:
            // Not taken from attributes; the picture has its own step.
            break;
        }
    }
    return properties;
}

void DirectoryServerUserSynchronizerUtil::createOrUpdateUser()
{
    UserEngine *userEngine = m_engine->userEngine();
    const User storedUser = userEngine->userByUserName(m_userName);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (storedUser.isNull()) {
        qInfo().noquote() << QStringLiteral("Creating User from Directory Server, userName: ") + m_userName;
        UserProperties properties = createUserProperties(storedUser);
        // Marks the account as made by the directory; the synchronizer suspends only accounts with
        // this mark when their name is missing from a complete answer.
        properties.m_isUserFromDirectoryServer = true;
        userEngine->createUser(User(userEngine->nextUserId(), m_userName, m_passwordHash, UserStatus::Active,
            false, properties, now, now));
        return;
    }

    // The mark, the status and the admin right stay as stored: a local account that shares its
    // name with an entry gets the mapped properties but is not marked, and a suspended one is not
    // reactivated.
    const UserProperties properties = createUserProperties(storedUser);
    // Without this comparison each pass would update every account and give it a new time, changed
    // or not.
    if (m_passwordHash == storedUser.passwordHash() && properties == storedUser.properties())
        return;
    userEngine->updateUser(User(storedUser.userId(), storedUser.userName(), m_passwordHash,
        storedUser.status(), storedUser.isAdmin(), properties, storedUser.createdUtcMillis(), now));
}

void DirectoryServerUserSynchronizerUtil::updateUserPicture()
{
    const QString attributeName
        = m_engine->serverPropertyEngine()->directoryServerOptions().fieldMapping().attributeName(
            UserPropertyKey::UserAvatar);
    // Without a mapping the stored picture is left alone, whereas a mapped attribute that is
    // missing or empty removes it below.
    if (attributeName.isEmpty())
        return;
    // The user is missing only when the engine refused to create it (and said why).
    const User user = m_engine->userEngine()->userByUserName(m_userName);
    if (user.isNull())
        return;

    UserPictureEngine *pictureEngine = m_engine->userPictureEngine();
    const QList<QByteArray> values = attributeValues(attributeName);
    const QByteArray imageData = values.isEmpty() ? QByteArray() : values.first();
    const UserPicture storedPicture = pictureEngine->userPictureByUserId(user.userId());
    if (imageData.isEmpty()) {
        // A picture that is not there is not deleted again, so an unchanged entry writes and
        // announces nothing.
        if (!storedPicture.isNull())
            pictureEngine->deleteUserPictureByUserId(user.userId());
        return;
    }
    // Compares the raw image bytes, so the same picture encoded differently counts as a new one.
    if (!storedPicture.isNull() && storedPicture.imageData() == imageData)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The new picture gets default properties and the current time for both of its times; nothing
    // is carried over from the stored one.
    pictureEngine->createOrUpdateUserPicture(
        UserPicture(user.userId(), imageData, UserPictureProperties(), now, now));
}
