#pragma once

#include <QString>

class Engine;
class TextMessage;

// The body of a text message's push notification as a phone shows it: plain text without
// markup (the raw text when that leaves nothing), at most maxLength UTF-16 units of the message,
// mentions rendered as user names after the cut. The push sender and the push-payload route
// show the same text.
class PushNotificationBodyText
{
public:
    static constexpr qsizetype maxLength = 256;

    static QString fromTextMessage(const TextMessage &textMessage, Engine *engine);

    // The text without tags, runs of white space as one space, character references decoded.
    static QString htmlToPlainText(const QString &html);
    // The first maxLength units, without half a surrogate pair at the end and without a
    // mention cut short (a shorter user id would name somebody else).
    static QString cut(const QString &text);
};
