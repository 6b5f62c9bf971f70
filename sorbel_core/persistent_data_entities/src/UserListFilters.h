#pragma once

#include "User.h"

#include <QList>
#include <QString>

// Filters applied to lists of users before they leave the server.

// Blanks the password hash of every user of the list.
void removeUserPasswordHashes(QList<User> *users);

// Blanks the personal profile of every user of the list except the given ones: texts and
// lists emptied, the date of birth invalid, the e-mail list one empty text; permissions and
// flags stay.
void removeUserPersonalDetails(QList<User> *users, const QList<qint64> &exceptUserIds);

// The users whose user name or display name contains the trimmed text, ignoring case, those
// with the earliest match first; at most maxCount of them.
QList<User> searchUsers(const QList<User> &users, const QString &text, int maxCount);
