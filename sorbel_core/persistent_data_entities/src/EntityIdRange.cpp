/*
 * Holds the two end ids and tests other ids against them; the constructor clears the null flag
 * even for 0 and 0.
 */
#include "EntityIdRange.h"

EntityIdRange::EntityIdRange(qint64 firstEntityId, qint64 lastEntityId)
    : m_isNull(false)
    , m_firstEntityId(firstEntityId)
    , m_lastEntityId(lastEntityId)
{ }

bool EntityIdRange::contains(qint64 entityId) const
{
    // Reversed ends such as 17 and 5 contain nothing.
    return m_firstEntityId <= entityId && entityId <= m_lastEntityId;
}

QString EntityIdRange::toString() const
{
    if (m_isNull)
        return QStringLiteral("EntityIdRange[Null]");
    return QStringLiteral("EntityIdRange[%1..%2]").arg(m_firstEntityId).arg(m_lastEntityId);
}
