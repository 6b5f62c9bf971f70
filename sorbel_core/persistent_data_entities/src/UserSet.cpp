/*
 * Keeps users in one list, ascending by id with one entry per id, and answers lookups and filters
 * from it. The constructor and the changing methods leave the ordering to the sorted_entity_list
 * helpers, with userKeyOf naming the sort key. The filters append straight to the result's list,
 * which is right only as long as they visit users in ascending id order.
 */
#include "UserSet.h"

#include "SortedEntityList.h"

#include <QStringList>

namespace {

qint64 userKeyOf(const User &user)
{
    return user.userId();
}

} // namespace

UserSet::UserSet(const QList<User> &users)
    : m_users(users)
{
    sorted_entity_list::sortAndKeepOnePerKey(&m_users, userKeyOf);
}

void UserSet::insert(const User &user)
{
    sorted_entity_list::insertOrReplace(&m_users, user, userKeyOf);
}

void UserSet::removeByUserId(qint64 userId)
{
    sorted_entity_list::removeByKey(&m_users, userId, userKeyOf);
}

User UserSet::userByUserId(qint64 userId) const
{
    const qsizetype index = sorted_entity_list::indexOf(m_users, userId, userKeyOf);
    // indexOf reports a missing id as a negative index, which must not reach at().
    return index < 0 ? User() : m_users.at(index);
}

bool UserSet::containsUserId(qint64 userId) const
{
    return sorted_entity_list::indexOf(m_users, userId, userKeyOf) >= 0;
}

FlatSet<qint64> UserSet::userIds() const
{
    QList<qint64> ids;
    ids.reserve(m_users.size());
    for (const User &user : m_users)
        ids.append(user.userId());
    return FlatSet<qint64>(ids);
}

UserSet UserSet::usersByIsAdmin(bool isAdmin) const
{
    UserSet result;
    for (const User &user : m_users) {
        // Leaving users out of an ordered list keeps the rest in order, so no sorted insert is
        // needed.
        if (user.isAdmin() == isAdmin)
            result.m_users.append(user);
    }
    return result;
}

UserSet UserSet::usersByUserIds(const FlatSet<qint64> &userIds) const
{
    UserSet result;
    // The ids ascend and are distinct, and so are the users appended. With users 3, 7, 12 and ids
    // 7, 9, 12 the result is 7, 12; 9 has no index and is passed over.
    for (qint64 userId : userIds) {
        const qsizetype index = sorted_entity_list::indexOf(m_users, userId, userKeyOf);
        if (index >= 0)
            result.m_users.append(m_users.at(index));
    }
    return result;
}

QString UserSet::toString() const
{
    QStringList ids;
    ids.reserve(m_users.size());
    for (const User &user : m_users)
        ids.append(QString::number(user.userId()));
    return QStringLiteral("UserSet[") + ids.join(QStringLiteral(", ")) + QLatin1Char(']');
}
