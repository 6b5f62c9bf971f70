#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class TextMessage;

namespace network_message_processor_impl {

// What the text-message handlers share: their clock (replaceable, so that the times they
// stamp can be checked), the marking of a message as modified by a user and the two forms of
// the not-found text. Main thread only.
class TextMessageChangeRoutine
{
public:
    using Clock = std::function<qint64()>;

    // The current UTC time in milliseconds from the installed clock.
    static qint64 nowUtcMillis();
    // Installs another clock; an empty one brings back the system clock.
    static void setClock(const Clock &clock);

    // The message's last-modified time becomes now, and its read timestamps hold only the
    // user, read now: every other reader sees the changed message as unread.
    static void markModifiedBy(TextMessage *textMessage, qint64 userId, qint64 nowUtcMillis);

    // "TextMessage not found by textMessageId=<id>." (the engine's own text).
    static QString notFoundWithFullStop(qint64 textMessageId);
    // The same without the full stop, as the property setters answer.
    static QString notFoundWithoutFullStop(qint64 textMessageId);
};

} // namespace network_message_processor_impl
