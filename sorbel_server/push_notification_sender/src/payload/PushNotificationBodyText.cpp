/*
 * Turns a text message into the short plain text of its notification. The markup type picks the
 * conversion, then the text is cut, and mentions are rendered last, so the user names put in do
 * not count toward the limit. Character references are decoded after the tags are stripped, so a
 * decoded "&lt;" is not taken for the start of a tag.
 */
#include "payload/PushNotificationBodyText.h"

#include "MentionRenderer.h"
#include "TextMessage.h"
#include "markdown/MarkdownUtil.h"
#include "prime/StringUtil.h"

#include <QRegularExpression>

namespace {

QString pushBodyDecodeCharacterReferences(const QString &text)
{
    static const QRegularExpression referencePattern(
        QStringLiteral("&(?:#(\\d{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|lt|gt|quot|apos|nbsp));"));
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copyPosition = 0;
    QRegularExpressionMatchIterator matches = referencePattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        char32_t code = 0;
        if (match.hasCaptured(1)) {
            // The pattern allows seven digits, so the number is 9999999 at most and fits; the
            // range check below turns away what is no character.
            code = match.capturedView(1).toUInt();
        } else if (match.hasCaptured(2)) {
            code = match.capturedView(2).toUInt(nullptr, 16);
        } else {
            static const QHash<QString, char32_t> named = {{QStringLiteral("amp"), U'&'},
                {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'}, {QStringLiteral("quot"), U'"'},
                {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U' '}};
            code = named.value(match.captured(3));
        }
        // Control characters, surrogates and values beyond Unicode stay as written.
        if (code < 0x20 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            continue;
        // A reference that was skipped leaves copyPosition where it was, so its text is copied as
        // written with the run before the next decoded one, or with the tail.
        result += QStringView(text).sliced(copyPosition, match.capturedStart(0) - copyPosition);
        result += QString::fromUcs4(&code, 1);
        copyPosition = match.capturedEnd(0);
    }
    result += QStringView(text).sliced(copyPosition);
    return result;
}

} // namespace

QString PushNotificationBodyText::htmlToPlainText(const QString &html)
{
    return pushBodyDecodeCharacterReferences(StringUtil::htmlToPlainText(html));
}

QString PushNotificationBodyText::cut(const QString &text)
{
    if (text.size() <= maxLength)
        return text;
    // If the 256th unit is the first half of a pair, its other half lies beyond the cut, so the
    // length becomes 255.
    qsizetype length = text.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength;
    static const QRegularExpression mentionPattern(QStringLiteral("@+user#\\d+"));
    // The whole text is searched, not the cut one, so a mention is seen with its full id.
    QRegularExpressionMatchIterator matches = mentionPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(0) >= length)
            break;
        // A mention from 251 to 262 crosses a cut at 256, so the text ends at 251. One that ends
        // exactly at the cut stays.
        if (match.capturedEnd(0) > length) {
            length = match.capturedStart(0);
            break;
        }
    }
    return text.left(length);
}

QString PushNotificationBodyText::fromTextMessage(const TextMessage &textMessage, Engine *engine)
{
    QString body;
    switch (textMessage.textMarkupType().value()) {
    case TextMarkupType::TextHtml:
        body = htmlToPlainText(textMessage.text());
        break;
    case TextMarkupType::TextMarkdown:
        body = htmlToPlainText(MarkdownUtil::toHtml(textMessage.text()));
        break;
    case TextMarkupType::TextPlain:
    case TextMarkupType::TextCode:
    case TextMarkupType::TextLatex:
        body = textMessage.text();
        break;
    }
    if (body.isEmpty())
        body = textMessage.text();
    return MentionRenderer(engine).renderUserMentions(cut(body));
}
