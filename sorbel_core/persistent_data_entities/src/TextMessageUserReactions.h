#pragma once

#include "TextMessageUserReaction.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The users' reactions to one text message, grouped by reaction text. A user holds at most
// one reaction; reacting again with the same text withdraws it, and an empty text withdraws
// whatever the user had. Groups with more reactions come first; within a group reactions are
// in the order in which they were made.
class TextMessageUserReactions
{
public:
    using ReactionGroup = QList<TextMessageUserReaction>;

    // No reactions.
    TextMessageUserReactions() = default;

    // Empty bytes give no reactions; bytes that do not read completely are logged at Critical
    // and give no reactions. The groups keep the order of the bytes.
    static TextMessageUserReactions fromByteArray(const QByteArray &bytes);
    // An ArgList: Int32 group count, then per group its String text, Int32 reaction count and
    // per reaction Int64 user id and Int64 time. No groups give zero bytes.
    QByteArray toByteArray() const;

    // Sets, replaces or withdraws the user's reaction (stamped with the current UTC time). A
    // negative user id is ignored.
    void setUserReaction(qint64 userId, const QString &reactionUnicodeText);

    const QList<ReactionGroup> &reactionGroups() const { return m_reactionGroups; }
    bool isEmpty() const { return m_reactionGroups.isEmpty(); }

    friend bool operator==(const TextMessageUserReactions &a, const TextMessageUserReactions &b)
    {
        return a.m_reactionGroups == b.m_reactionGroups;
    }
    friend bool operator!=(const TextMessageUserReactions &a, const TextMessageUserReactions &b)
    {
        return !(a == b);
    }

private:
    // Removes and returns the user's first reaction; the null reaction when there is none.
    TextMessageUserReaction takeUserReaction(qint64 userId);
    void addUserReaction(const TextMessageUserReaction &reaction);
    static void insertIntoGroup(ReactionGroup *group, const TextMessageUserReaction &reaction);
    // Drops empty groups and puts larger groups first.
    void normalize();

    QList<ReactionGroup> m_reactionGroups;
};
