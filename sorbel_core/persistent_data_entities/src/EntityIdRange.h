#pragma once

#include <QString>
#include <QtGlobal>

// An inclusive range of entity ids with a null state. The ends are stored as given, not
// reordered.
class EntityIdRange
{
public:
    // The null range (0, 0).
    EntityIdRange() = default;
    EntityIdRange(qint64 firstEntityId, qint64 lastEntityId);

    bool isNull() const { return m_isNull; }
    qint64 firstEntityId() const { return m_firstEntityId; }
    qint64 lastEntityId() const { return m_lastEntityId; }

    // Whether firstEntityId <= entityId <= lastEntityId. The null flag is not consulted: the
    // null range contains exactly the id 0.
    bool contains(qint64 entityId) const;

    // EntityIdRange[Null] or EntityIdRange[5..17].
    QString toString() const;

    friend bool operator==(const EntityIdRange &a, const EntityIdRange &b)
    {
        return a.m_isNull == b.m_isNull && a.m_firstEntityId == b.m_firstEntityId
            && a.m_lastEntityId == b.m_lastEntityId;
    }
    friend bool operator!=(const EntityIdRange &a, const EntityIdRange &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_firstEntityId = 0;
    qint64 m_lastEntityId = 0;
};
