/*
 * Stamps changes from one replaceable process-wide clock and rewrites a message's modification
 * time and readers on the caller's object; handing that object to the engine is left to the
 * caller.
 */
#include "handlers/text_message/TextMessageChangeRoutine.h"

#include "EngineErrorText.h"
#include "TextMessage.h"

#include <QDateTime>

namespace network_message_processor_impl {

static TextMessageChangeRoutine::Clock &textMessageChangeRoutineClock()
{
    // Built empty on first use, so even a call made during static initialisation finds a
    // constructed object.
    static TextMessageChangeRoutine::Clock clock;
    return clock;
}

qint64 TextMessageChangeRoutine::nowUtcMillis()
{
    const Clock &clock = textMessageChangeRoutineClock();
    // An empty std::function tests false and selects the system clock; calling it would throw.
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void TextMessageChangeRoutine::setClock(const Clock &clock)
{
    textMessageChangeRoutineClock() = clock;
}

void TextMessageChangeRoutine::markModifiedBy(TextMessage *textMessage, qint64 userId, qint64 nowUtcMillis)
{
    textMessage->setLastModifiedUtcMillis(nowUtcMillis);
    // Edited as a copy and set back, so the message's other properties stay.
    TextMessageProperties properties = textMessage->properties();
    properties.m_textMessageReadTimestamps.clear();
    properties.m_textMessageReadTimestamps.insert(userId, nowUtcMillis);
    textMessage->setProperties(properties);
}

QString TextMessageChangeRoutine::notFoundWithFullStop(qint64 textMessageId)
{
    return EngineErrorText::textMessageNotFoundByTextMessageId(textMessageId);
}

QString TextMessageChangeRoutine::notFoundWithoutFullStop(qint64 textMessageId)
{
    return QStringLiteral("TextMessage not found by textMessageId=") + QString::number(textMessageId);
}

} // namespace network_message_processor_impl
