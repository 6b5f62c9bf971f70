#include "TextMessageUserReactions.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

// The text of a group is that of its first reaction; an empty group has a null text.
QString groupText(const TextMessageUserReactions::ReactionGroup &group)
{
    return group.isEmpty() ? QString() : group.constFirst().reactionUnicodeText();
}

bool isOlder(const TextMessageUserReaction &a, const TextMessageUserReaction &b)
{
    return a.createdUtcMillis() < b.createdUtcMillis();
}

} // namespace

TextMessageUserReactions TextMessageUserReactions::fromByteArray(const QByteArray &bytes)
{
    TextMessageUserReactions result;
    if (bytes.isEmpty())
        return result;

    // Counts come from the peer: nothing is reserved ahead of them, so a wrong count costs
    // no more than the elements that the bytes really hold.
    ArgReader reader(bytes);
    const qint32 groupCount = reader.readInt32();
    for (qint32 groupIndex = 0; groupIndex < groupCount && !reader.hasError(); ++groupIndex) {
        const QString text = reader.readString();
        const qint32 reactionCount = reader.readInt32();
        if (reader.hasError())
            break;
        ReactionGroup group;
        for (qint32 reactionIndex = 0; reactionIndex < reactionCount; ++reactionIndex) {
            const qint64 userId = reader.readInt64();
            const qint64 createdUtcMillis = reader.readInt64();
            if (reader.hasError())
                break;
            const TextMessageUserReaction reaction(text, userId, createdUtcMillis);
            if (!reaction.isNull())
                group.append(reaction);
        }
        if (reader.hasError())
            break;
        std::sort(group.begin(), group.end(), isOlder);
        result.m_reactionGroups.append(group);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return TextMessageUserReactions();
    }
    return result;
}

QByteArray TextMessageUserReactions::toByteArray() const
{
    if (m_reactionGroups.isEmpty())
        return QByteArray();
    ArgList args;
    args.appendInt32(static_cast<qint32>(m_reactionGroups.size()));
    for (const ReactionGroup &group : m_reactionGroups) {
        args.appendString(groupText(group));
        args.appendInt32(static_cast<qint32>(group.size()));
        for (const TextMessageUserReaction &reaction : group) {
            args.appendInt64(reaction.userId());
            args.appendInt64(reaction.createdUtcMillis());
        }
    }
    return args.toByteArray();
}

void TextMessageUserReactions::setUserReaction(qint64 userId, const QString &reactionUnicodeText)
{
    if (userId < 0)
        return;

    if (reactionUnicodeText.isEmpty()) {
        if (!takeUserReaction(userId).isNull())
            normalize();
        return;
    }

    const TextMessageUserReaction previous = takeUserReaction(userId);
    if (!previous.isNull() && previous.reactionUnicodeText() == reactionUnicodeText) {
        normalize(); // reacting again with the same text withdraws the reaction
        return;
    }
    addUserReaction(
        TextMessageUserReaction(reactionUnicodeText, userId, QDateTime::currentMSecsSinceEpoch()));
    normalize();
}

TextMessageUserReaction TextMessageUserReactions::takeUserReaction(qint64 userId)
{
    for (ReactionGroup &group : m_reactionGroups) {
        for (qsizetype index = 0; index < group.size(); ++index) {
            if (group.at(index).userId() == userId)
                return group.takeAt(index);
        }
    }
    return TextMessageUserReaction();
}

void TextMessageUserReactions::addUserReaction(const TextMessageUserReaction &reaction)
{
    for (ReactionGroup &group : m_reactionGroups) {
        if (groupText(group) == reaction.reactionUnicodeText()) {
            insertIntoGroup(&group, reaction);
            return;
        }
    }
    ReactionGroup group;
    insertIntoGroup(&group, reaction);
    m_reactionGroups.append(group);
}

void TextMessageUserReactions::insertIntoGroup(ReactionGroup *group, const TextMessageUserReaction &reaction)
{
    if (reaction.isNull())
        return;
    const auto sameUser = std::find_if(group->cbegin(), group->cend(),
        [&reaction](const TextMessageUserReaction &other) { return other.userId() == reaction.userId(); });
    if (sameUser != group->cend())
        group->removeAt(sameUser - group->cbegin());
    const auto position = std::lower_bound(group->cbegin(), group->cend(), reaction, isOlder);
    group->insert(position - group->cbegin(), reaction);
}

void TextMessageUserReactions::normalize()
{
    m_reactionGroups.removeIf([](const ReactionGroup &group) { return group.isEmpty(); });
    std::stable_sort(m_reactionGroups.begin(), m_reactionGroups.end(),
        [](const ReactionGroup &a, const ReactionGroup &b) { return a.size() > b.size(); });
}
