#include "UserListFilters.h"

#include <algorithm>

void removeUserPasswordHashes(QList<User> *users)
{
    for (User &user : *users) {
        if (user.isNull()) {
            user = User();
            continue;
        }
        user = User(user.userId(), user.userName(), QString(), user.status(), user.isAdmin(),
            user.properties(), user.createdUtcMillis(), user.lastModifiedUtcMillis());
    }
}

void removeUserPersonalDetails(QList<User> *users, const QList<qint64> &exceptUserIds)
{
    for (User &user : *users) {
        if (exceptUserIds.contains(user.userId())) {
            continue;
        }
        if (user.isNull()) {
            user = User();
            continue;
        }
        UserProperties properties = user.properties();
        properties.m_title.clear();
        properties.m_firstName.clear();
        properties.m_middleName.clear();
        properties.m_lastName.clear();
        properties.m_nickname.clear();
        properties.m_jobTitle.clear();
        properties.m_jobDepartment.clear();
        properties.m_jobDescription.clear();
        properties.m_dateOfBirth = QDate();
        properties.m_phoneNumbers.clear();
        properties.m_socialProfileUrls.clear();
        properties.m_postalAddresses.clear();
        properties.setEmailAddress(QString());
        user = User(user.userId(), user.userName(), user.passwordHash(), user.status(), user.isAdmin(),
            properties, user.createdUtcMillis(), user.lastModifiedUtcMillis());
    }
}

QList<User> searchUsers(const QList<User> &users, const QString &text, int maxCount)
{
    if (maxCount <= 0) {
        return {};
    }
    const QString needle = text.trimmed();
    if (needle.isEmpty()) {
        return {};
    }
    struct Match
    {
        qsizetype position;
        qsizetype index;
    };
    QList<Match> matches;
    for (qsizetype position = 0; position < users.size(); ++position) {
        const User &user = users.at(position);
        qsizetype index = user.userName().indexOf(needle, 0, Qt::CaseInsensitive);
        if (index < 0) {
            index = user.displayName().indexOf(needle, 0, Qt::CaseInsensitive);
        }
        if (index >= 0) {
            matches.append({position, index});
        }
    }
    std::stable_sort(
        matches.begin(), matches.end(), [](const Match &a, const Match &b) { return a.index < b.index; });
    QList<User> result;
    const qsizetype count = std::min<qsizetype>(maxCount, matches.size());
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        result.append(users.at(matches.at(i).position));
    }
    return result;
}
