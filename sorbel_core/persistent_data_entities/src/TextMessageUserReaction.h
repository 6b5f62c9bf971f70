#pragma once

#include <QString>
#include <QtGlobal>

// One user's reaction to a text message: a short Unicode text (in practice one emoji), the
// user and when the reaction was set.
class TextMessageUserReaction
{
public:
    // The null reaction: a null text, user id -1, time 0.
    TextMessageUserReaction() = default;
    TextMessageUserReaction(const QString &reactionUnicodeText, qint64 userId, qint64 createdUtcMillis);

    const QString &reactionUnicodeText() const { return m_reactionUnicodeText; }
    qint64 userId() const { return m_userId; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }

    // True when the text is null (not merely empty) or the user id is negative.
    bool isNull() const { return m_reactionUnicodeText.isNull() || m_userId < 0; }

    // Two null reactions are equal; otherwise text, user and time must all be equal.
    friend bool operator==(const TextMessageUserReaction &a, const TextMessageUserReaction &b);
    friend bool operator!=(const TextMessageUserReaction &a, const TextMessageUserReaction &b)
    {
        return !(a == b);
    }

private:
    QString m_reactionUnicodeText;
    qint64 m_userId = -1;
    qint64 m_createdUtcMillis = 0;
};
