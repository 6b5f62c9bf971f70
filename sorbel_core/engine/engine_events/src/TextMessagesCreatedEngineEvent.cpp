/*
 * Keeps a copy of the message set with the creation flag and prints both, the set through its own
 * toString.
 */
#include "TextMessagesCreatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

TextMessagesCreatedEngineEvent::TextMessagesCreatedEngineEvent(
    const TextMessageSet &textMessages, bool isNewlyCreated)
    : EngineEvent(EngineEventType::TextMessagesCreatedEngineEvent)
    , m_textMessages(textMessages)
    , m_isNewlyCreated(isNewlyCreated)
{ }

QString TextMessagesCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_textMessages.toString()"), m_textMessages.toString());
    // Printed as a word, so a bulk store shows m_isNewlyCreated=false.
    builder.addBool(QStringLiteral("m_isNewlyCreated"), m_isNewlyCreated);
    return builder.toString();
}
