#pragma once

#include "LdapAttribute.h"
#include "User.h"
#include "UserProperties.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Engine;

// Applies one directory entry to the local user of the same name: creates the user (flagged as
// coming from the directory) or updates its password hash and the profile fields that the
// directory-server options map to attributes, then sets, replaces or deletes the user's
// picture. Serves the periodic synchronisation and the directory login alike. Main thread only.
class DirectoryServerUserSynchronizerUtil
{
public:
    // userName is already lower-cased; passwordHash has the form of User::hashPassword.
    DirectoryServerUserSynchronizerUtil(Engine *engine, const QString &userName, const QString &passwordHash,
        const QList<LdapAttribute> &attributes);

    // False, with a Warning and nothing changed, for a name that is not a valid user name.
    bool sync();

    // What a user search asks for: the user-name attribute, then each mapped attribute in key
    // order (duplicates kept).
    static QStringList requestedAttributeNames(Engine *engine);

    // The date of birth as a directory gives it: ISO 8601, else RFC 2822, else the first eight
    // characters as "yyyyMMdd" (so "19800229000000Z" is 29 February 1980); a null date when
    // none of them reads.
    static QDate parseDateOfBirth(const QByteArray &value);

private:
    // The stored profile of the user (the default one for a new user) with every mapped field
    // taken from the attributes; a mapped attribute missing from the entry empties its field.
    UserProperties createUserProperties(const User &storedUser) const;
    void createOrUpdateUser();
    void updateUserPicture();
    // The values of the attribute of exactly this name (the first one), none when absent.
    QList<QByteArray> attributeValues(const QString &attributeName) const;

    Engine *m_engine = nullptr;
    QString m_userName;
    QString m_passwordHash;
    QList<LdapAttribute> m_attributes;
};
