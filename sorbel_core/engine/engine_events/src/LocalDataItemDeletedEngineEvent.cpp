/*
 * Builds the event around a copy of the deleted item and prints it.
 */
#include "LocalDataItemDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

LocalDataItemDeletedEngineEvent::LocalDataItemDeletedEngineEvent(const LocalDataItem &localDataItem)
    : EngineEvent(EngineEventType::LocalDataItemDeletedEngineEvent)
    , m_localDataItem(localDataItem)
{ }

QString LocalDataItemDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The label is the same as in the created event's text, so only the title tells the two apart.
    builder.add(QStringLiteral("m_localDataItem.toString()"), m_localDataItem.toString());
    return builder.toString();
}
