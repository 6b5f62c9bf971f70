/*
 * Keeps two message sets, the new values and the old ones, and prints both in that order.
 */
#include "TextMessagesUpdatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Both sets have the same type, so the compiler accepts swapped arguments; the new values must
// come first.
TextMessagesUpdatedEngineEvent::TextMessagesUpdatedEngineEvent(
    const TextMessageSet &textMessages, const TextMessageSet &oldTextMessages)
    : EngineEvent(EngineEventType::TextMessagesUpdatedEngineEvent)
    , m_textMessages(textMessages)
    , m_oldTextMessages(oldTextMessages)
{ }

QString TextMessagesUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_textMessages.toString()"), m_textMessages.toString());
    builder.add(QStringLiteral("m_oldTextMessages.toString()"), m_oldTextMessages.toString());
    return builder.toString();
}
