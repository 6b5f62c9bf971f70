/*
 * Builds the event around a copy of the stored item and prints that item's own text.
 */
#include "LocalDataItemCreatedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

LocalDataItemCreatedEngineEvent::LocalDataItemCreatedEngineEvent(const LocalDataItem &localDataItem)
    : EngineEvent(EngineEventType::LocalDataItemCreatedEngineEvent)
    , m_localDataItem(localDataItem)
{ }

QString LocalDataItemCreatedEngineEvent::toString() const
{
    // Q_FUNC_INFO must be expanded in this method, since the title is taken from the signature it
    // yields.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_localDataItem.toString()"), m_localDataItem.toString());
    return builder.toString();
}
