#include "TextMessageUserReaction.h"

TextMessageUserReaction::TextMessageUserReaction(
    const QString &reactionUnicodeText, qint64 userId, qint64 createdUtcMillis)
    : m_reactionUnicodeText(reactionUnicodeText)
    , m_userId(userId)
    , m_createdUtcMillis(createdUtcMillis)
{ }

bool operator==(const TextMessageUserReaction &a, const TextMessageUserReaction &b)
{
    if (a.isNull() && b.isNull())
        return true;
    return a.m_reactionUnicodeText == b.m_reactionUnicodeText && a.m_userId == b.m_userId
        && a.m_createdUtcMillis == b.m_createdUtcMillis;
}
