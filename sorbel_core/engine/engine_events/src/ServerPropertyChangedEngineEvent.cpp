/*
 * Stores the property after and before a change and prints both by nesting their own text, so what
 * an option record reveals is decided in ServerProperty, not here.
 */
#include "ServerPropertyChangedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

ServerPropertyChangedEngineEvent::ServerPropertyChangedEngineEvent(
    const ServerProperty &serverProperty, const ServerProperty &oldServerProperty)
    : EngineEvent(EngineEventType::ServerPropertyChangedEngineEvent)
    , m_serverProperty(serverProperty)
    , m_oldServerProperty(oldServerProperty)
{ }

QString ServerPropertyChangedEngineEvent::toString() const
{
    // Q_FUNC_INFO describes the enclosing method, so it must be read here to give this class's
    // name.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_serverProperty.toString()"), m_serverProperty.toString());
    builder.add(QStringLiteral("m_oldServerProperty.toString()"), m_oldServerProperty.toString());
    return builder.toString();
}
