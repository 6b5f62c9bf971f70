/*
 * Replaces stored mentions with user names in one pass over the text, copying what lies between
 * them with its doubled at signs halved.
 */
#include "MentionRenderer.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"

#include <QRegularExpression>

MentionRenderer::MentionRenderer(Engine *engine)
    : m_engine(engine)
{ }

QString MentionRenderer::unescapeAtSigns(QStringView text)
{
    return text.toString().replace(QStringLiteral("@@"), QStringLiteral("@"));
}

QString MentionRenderer::renderUserMentions(const QString &text) const
{
    static const QRegularExpression mentionPattern(QStringLiteral("(@+)user#(\\d+)"));
    QString result;
    qsizetype copyPosition = 0;
    QRegularExpressionMatchIterator matches = mentionPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // An even run is all escaped signs: "@@user#5" is plain text and becomes "@user#5". In
        // "@@@user#5" the odd sign left over starts a mention. Skipped matches leave copyPosition
        // alone, so the next copy takes them along.
        if (match.capturedLength(1) % 2 == 0)
            continue;
        const QStringView digits = match.capturedView(2);
        bool isNumber = false;
        const qint64 userId = digits.toLongLong(&isNumber, 10);
        // Too many digits for a qint64: the text stays as written.
        if (!isNumber)
            continue;
        const User user = m_engine->userEngine()->userByUserId(userId);
        // Copies up to and including the at signs, so "@@@" gives "@@" before the name.
        result
            += unescapeAtSigns(QStringView(text).sliced(copyPosition, match.capturedEnd(1) - copyPosition));
        // A mention of a missing user 5 reads "@unknown5".
        if (user.isNull())
            result += QStringLiteral("unknown") + digits.toString();
        else
            result += user.userName();
        copyPosition = match.capturedEnd(0);
    }
    result += unescapeAtSigns(QStringView(text).sliced(copyPosition));
    return result;
}
