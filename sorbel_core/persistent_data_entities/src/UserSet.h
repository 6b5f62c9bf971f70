#pragma once

#include "FlatSet.h"
#include "User.h"

#include <QList>
#include <QString>

// Users sorted ascending by id, at most one per id. Copies share the list until one changes.
class UserSet
{
public:
    using const_iterator = QList<User>::const_iterator;

    UserSet() = default;
    // The list's users sorted by id, one per id.
    explicit UserSet(const QList<User> &users);

    // Inserts the user, replacing the user with the same id.
    void insert(const User &user);
    // Removes the user with the id when present.
    void removeByUserId(qint64 userId);
    // The user with the id, or the null user.
    User userByUserId(qint64 userId) const;
    bool containsUserId(qint64 userId) const;

    FlatSet<qint64> userIds() const;
    UserSet usersByIsAdmin(bool isAdmin) const;
    // The users whose id is one of userIds; ids without a user are ignored.
    UserSet usersByUserIds(const FlatSet<qint64> &userIds) const;

    qsizetype size() const { return m_users.size(); }
    bool isEmpty() const { return m_users.isEmpty(); }
    const User &at(qsizetype index) const { return m_users.at(index); }
    const_iterator begin() const { return m_users.cbegin(); }
    const_iterator end() const { return m_users.cend(); }
    const QList<User> &users() const { return m_users; }

    // UserSet[3, 7, 12]: the ids only.
    QString toString() const;

    friend bool operator==(const UserSet &a, const UserSet &b) { return a.m_users == b.m_users; }
    friend bool operator!=(const UserSet &a, const UserSet &b) { return !(a == b); }

private:
    QList<User> m_users;
};
